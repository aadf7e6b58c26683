/*
 * Builds ready-made interface elements out of game objects and components. canvas() makes a root,
 * and the other makers hang a new object with a RectTransform under the given parent through
 * element(), then place it and add what it draws and reacts with. Each returns the new object, so
 * a caller can adjust it or build further children under it. fitCard() instead changes a card that
 * already exists.
 */
#include <algorithm>

#include "platform/ui/ui.h"

namespace ts::ui {

// Made without a parent, so it is a root of its own. Canvases with a higher sortOrder are drawn
// later and so are hit first.
GameObject& canvas(Engine& e, std::string name, int sortOrder) {
    GameObject& o = e.create(std::move(name));
    o.addComponent<Canvas>().sortOrder = sortOrder;
    o.addComponent<RectTransform>().stretch();
    return o;
}

// The engine comes from the parent, so both live in the same one. The RectTransform is left at its
// defaults for the caller to place or stretch.
GameObject& element(GameObject& parent, std::string name) {
    GameObject& o = parent.engine().create(std::move(name), &parent);
    o.addComponent<RectTransform>();
    return o;
}

// Adds a RectTransform only where there is none, so it can be called repeatedly on the same
// object.
RectTransform& rt(GameObject& o) {
    if (auto* r = o.getComponent<RectTransform>()) return *r;
    return o.addComponent<RectTransform>();
}

GameObject& panel(GameObject& parent, std::string name, Color color) {
    GameObject& o = element(parent, std::move(name));
    rt(o).stretch();
    o.addComponent<Image>().color = color;
    return o;
}

GameObject& card(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                 Color color) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    auto& img = o.addComponent<Image>();
    img.color = color;
    img.cornerRadius = style::kRadiusLarge;
    img.shadow = true;
    return o;
}

GameObject& image(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                  Color color, float radius, Icon icon) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    auto& img = o.addComponent<Image>();
    img.color = color;
    img.cornerRadius = radius;
    img.icon = icon;
    return o;
}

GameObject& label(GameObject& parent, std::string name, std::string text, Vec2 anchor, Vec2 pos,
                  Vec2 size, float fontSize, Color color, TextAlign align) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    auto& l = o.addComponent<Label>(std::move(text), fontSize, color);
    l.alignment = align;
    return o;
}

// Image and Button sit on the outer object, icon and text on children. A press that lands on the
// text still works, because the event system climbs the parents to the Button. With neither icon
// nor text only the plain body is made.
GameObject& button(GameObject& parent, std::string name, std::string text, Vec2 anchor, Vec2 pos,
                   Vec2 size, Color color, Icon icon) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    auto& img = o.addComponent<Image>();
    img.color = color;
    img.cornerRadius = style::kRound;
    img.shadow = true;
    img.gloss = true;
    o.addComponent<Button>();
    const float h = size.y;
    float textLeft = h * 0.4f;
    if (icon != Icon::None) {
        // Sizes follow the button's height. At a height of 100 the icon is 56 wide and set 34 in,
        // and a gap of 12 puts the start of the text at 102.
        const float s = h * 0.56f;
        GameObject& ic = element(o, "Icon");
        rt(ic).place(ui::kLeft, {h * 0.34f, 0}, {s, s});
        auto& ii = ic.addComponent<Image>();
        // Only the icon itself is drawn, with no box behind it, and rays pass through to the
        // button.
        ii.fill = false;
        ii.icon = icon;
        ii.iconSize = 1.0f;
        ii.raycastTarget = false;
        textLeft = h * 0.34f + s + h * 0.12f;
    }
    if (!text.empty()) {
        GameObject& t = element(o, "Text");
        // Without an icon both side insets are equal. The font shrinks on low buttons: a height of
        // 40 allows 16 at most.
        rt(t).stretch(icon != Icon::None ? textLeft : h * 0.4f, 0, h * 0.4f, 0);
        auto& l = t.addComponent<Label>(std::move(text), std::min(style::kButtonText, h * 0.4f),
                                        style::kPaper);
        l.bold = true;
    } else if (icon != Icon::None) {
        // An icon alone moves to the middle at its old size. The child is there, since the same
        // condition made it above.
        GameObject* ic = o.findChild("Icon");
        rt(*ic).place(ui::kCenter, {0, 0}, rt(*ic).sizeDelta());
    }
    return o;
}

// The icon belongs to the button's own Image, at half size, so there is no child as in button().
GameObject& iconButton(GameObject& parent, std::string name, Icon icon, Vec2 anchor, Vec2 pos,
                       float diameter, Color color) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, {diameter, diameter});
    auto& img = o.addComponent<Image>();
    img.color = color;
    img.cornerRadius = style::kRound;
    img.shadow = true;
    img.gloss = true;
    img.icon = icon;
    img.iconColor = style::kPaper;
    img.iconSize = 0.5f;
    o.addComponent<Button>();
    return o;
}

// No Image is needed: the event system draws a Slider itself and counts it as hittable. The same
// goes for the Scrollbar below.
GameObject& slider(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                   float value) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    o.addComponent<Slider>().setValueWithoutNotify(value);
    return o;
}

GameObject& scrollbar(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    o.addComponent<Scrollbar>();
    return o;
}

GameObject& scrollView(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = element(parent, std::move(name));
    rt(o).place(anchor, pos, size);
    // Clear, but it takes rays: a drag between two items still scrolls.
    o.addComponent<Image>().color = {1, 1, 1, 0};
    auto& sv = o.addComponent<ScrollView>();
    // Items belong under this child, not under the returned object: its layout group arranges them
    // and the view scrolls it.
    GameObject& content = element(o, "Content");
    auto& lg = content.addComponent<LayoutGroup>();
    lg.padLeft = lg.padRight = 24;
    sv.setContent(content);
    return o;
}

// May be called again on the same card: FitToParent is added once and a ScrollView already on the
// parent is reused, keeping its own `horizontal` and `centred`. A card without a parent is only
// fitted.
void fitCard(GameObject& card, bool scroll) {
    if (!card.getComponent<FitToParent>()) card.addComponent<FitToParent>();
    GameObject* panel = card.parent();
    if (!scroll || panel == nullptr) return;
    auto* sv = panel->getComponent<ScrollView>();
    if (sv == nullptr) {
        sv = &panel->addComponent<ScrollView>();
        sv->horizontal = false;
        sv->centred = true;
    }
    sv->setContent(card);
}

}  // namespace ts::ui
