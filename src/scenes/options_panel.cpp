#include "scenes/options_panel.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

using namespace ui;

struct Screen {
    OptionGroup group;
    const char* panel;
    const char* title;
    const char* button;  // on the settings card
    const char* caption;
};
const Screen kScreens[] = {
    {OptionGroup::Display, "displayPanel", "Display", "displayButton", "Display"},
    {OptionGroup::Controls, "drivingPanel", "Driving", "drivingButton", "Driving"},
    {OptionGroup::Accessibility, "accessibilityPanel", "Accessibility", "accessibilityButton",
     "Accessibility"},
};

GameSettings* settings() {
    return Engine::current().service<GameSettings>();
}

}  // namespace

void FitToCanvas::update() {
    const Canvas* c = nullptr;
    for (GameObject* o = &gameObject(); o != nullptr && c == nullptr; o = o->parent())
        c = o->getComponent<Canvas>();
    if (c == nullptr || size.x <= 0 || size.y <= 0) return;
    const Rect r = c->rect();
    const float k = std::min({1.0f, r.w * 0.98f / size.x, r.h * 0.98f / size.y});
    rt(gameObject()).visualScale = k;
}

void OptionsScreen::step(const std::string& key, int direction) {
    if (GameSettings* gs = settings()) gs->step(key, direction);
}

void OptionsScreen::resetToDefaults() {
    if (GameSettings* gs = settings()) gs->resetToDefaults(&group);
}

void OptionsScreen::back() {
    gameObject().setActive(false);
    if (GameObject* s = settingsPanel.get()) s->setActive(true);
}

void OptionsScreen::onEnable() {
    update();
}

void OptionsScreen::update() {
    GameSettings* gs = settings();
    if (gs == nullptr) return;
    for (auto& [key, label] : values)
        if (Label* l = label.get()) l->text = gs->display(key);
    if (Label* l = statusLabel.get())
        l->text = gs->saveError().empty() ? "Changes apply at once and are saved."
                                          : "Not saved: " + gs->saveError();
}

OptionsScreen* openOptionsScreen(GameObject& root) {
    for (const Screen& s : kScreens)
        if (GameObject* p = root.findChild(s.panel); p != nullptr && p->activeSelf())
            return p->getComponent<OptionsScreen>();
    return nullptr;
}

bool settingsScreenOpen(GameObject& root) {
    if (openOptionsScreen(root) != nullptr) return true;
    GameObject* c = root.findChild("controlsPanel");
    return c != nullptr && c->activeSelf();
}

void buildOptionScreens(GameObject& canvasRoot, GameObject& settingsPanel,
                        GameObject& settingsCard) {
    // The settings card grows by a row for the three screens' buttons.
    RectTransform& cardRt = rt(settingsCard);
    const float top = cardRt.sizeDelta.y;
    cardRt.sizeDelta.y += 140;
    Handle<GameObject> sp(settingsPanel);
    const float bw = (cardRt.sizeDelta.x - 72 - 2 * 24) / 3;
    int n = 0;
    for (const Screen& s : kScreens) {
        GameObject& p = panel(canvasRoot, s.panel);
        OptionsScreen& screen = p.addComponent<OptionsScreen>();
        screen.group = s.group;
        screen.settingsPanel = settingsPanel;
        Handle<OptionsScreen> sh(screen);

        std::vector<const OptionDef*> rows;
        for (const OptionDef& d : GameSettings::options())
            if (d.group == s.group) rows.push_back(&d);
        const int perColumn = static_cast<int>((rows.size() + 1) / 2);
        // Rows close up (and their buttons get lower) so that a long group still fits the
        // reference height without shrinking the card.
        const float cellW = 760, x0 = 60, y0 = 150, foot = 190;
        const float cellH = std::min(
            186.0f, (Canvas::kReferenceHeight * 0.98f - y0 - foot) / static_cast<float>(perColumn));
        const float bh = std::min(110.0f, cellH - 60), by = std::min(56.0f, cellH - bh - 10);
        const Vec2 size{2 * cellW + 2 * x0, y0 + perColumn * cellH + foot};
        GameObject& c = card(p, std::string(s.panel) + "Card", kCenter, {0, 0}, size);
        c.addComponent<FitToCanvas>().size = size;
        label(c, std::string(s.panel) + "Title", std::string("<b>") + s.title + "</b>", kTop,
              {0, 30}, {900, 90}, style::kTitle, style::kInk);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const OptionDef& d = *rows[i];
            const float x =
                x0 + static_cast<float>(i / static_cast<std::size_t>(perColumn)) * cellW;
            const float y =
                y0 + static_cast<float>(i % static_cast<std::size_t>(perColumn)) * cellH;
            const std::string base = "option_" + d.key;
            label(c, base + "_caption", d.caption, kTopLeft, {x + 10, y}, {cellW - 40, 50},
                  style::kBody, style::kInkSoft, TextAlign::Left);
            auto arrow = [&](const char* suffix, Icon icon, float ax, int dir) {
                GameObject& b = iconButton(c, base + suffix, icon, kTopLeft, {ax, y + by}, bh,
                                           style::kPrimaryDark);
                b.getComponent<Button>()->onClick.addListener([sh, key = d.key, dir] {
                    if (OptionsScreen* os = sh.get()) os->step(key, dir);
                });
            };
            arrow("_prev", Icon::ArrowLeft, x, -1);
            GameObject& value = button(c, base, "", kTopLeft, {x + bh + 16, y + by},
                                       {cellW - 2 * (bh + 16) - 40, bh}, style::kPrimary);
            value.getComponent<Button>()->onClick.addListener([sh, key = d.key] {
                if (OptionsScreen* os = sh.get()) os->step(key, 1);
            });
            Label* text = nullptr;
            if (GameObject* t = value.findChild("Text")) text = t->getComponent<Label>();
            if (text == nullptr) {
                GameObject& t = element(value, "Text");
                rt(t).stretch(20, 0, 20, 0);
                text = &t.addComponent<Label>("", style::kButtonText, style::kPaper);
            }
            screen.values.emplace_back(d.key, Handle<Label>(*text));
            arrow("_next", Icon::ArrowRight, x + cellW - 40 - bh, 1);
        }
        GameObject& status = label(c, std::string(s.panel) + "Status", "", kBottomLeft, {70, -60},
                                   {1000, 60}, style::kSmall, style::kInkSoft, TextAlign::Left);
        screen.statusLabel = Handle<Label>(*status.getComponent<Label>());
        button(c, std::string(s.panel) + "Reset", "Reset to defaults", kBottomRight, {-50, -40},
               {420, 110}, style::kInkSoft)
            .getComponent<Button>()
            ->onClick.addListener([sh] {
                if (OptionsScreen* os = sh.get()) os->resetToDefaults();
            });
        iconButton(c, std::string(s.panel) + "Back", Icon::Back, kTopLeft, {36, 36}, 110,
                   style::kInkSoft)
            .getComponent<Button>()
            ->onClick.addListener([sh] {
                if (OptionsScreen* os = sh.get()) os->back();
            });
        p.setActive(false);

        Handle<GameObject> ph(p);
        button(settingsCard, s.button, s.caption, kTopLeft, {36 + n * (bw + 24), top - 10},
               {bw, 110}, style::kPrimaryDark)
            .getComponent<Button>()
            ->onClick.addListener([ph, sp] {
                if (GameObject* x = ph.get()) x->setActive(true);
                if (GameObject* x = sp.get()) x->setActive(false);
            });
        ++n;
    }
}

}  // namespace ts
