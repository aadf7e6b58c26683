/*
 * Builds the three option screens, opens them from the settings card and keeps their text in step
 * with the settings. The builder makes one panel per table entry, turns each option of that group
 * into a row, and wires the buttons through handles to the screen component. A press goes to the
 * GameSettings service, and the changed value comes back to the labels on the next update. Opening
 * a screen hides the settings panel, and going back reverses that. Layout needs the card, cell
 * sizes and rows to be filled in first.
 */
#include "scenes/options_panel.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

using namespace ui;

// One option screen: the group whose options it lists, the name its panel is built and later
// looked up under, and its button on the settings card.
struct Screen {
    OptionGroup group;
    const char* panel;
    const char* title;
    const char* button;  // on the settings card
    const char* caption;
};
// Table order is both the left-to-right order of the buttons and the search order in
// openOptionsScreen. The button width in buildOptionScreens is worked out for exactly three
// entries, so a new entry needs that sum changed too.
const Screen kScreens[] = {
    {OptionGroup::Display, "displayPanel", "Display", "displayButton", "Display"},
    {OptionGroup::Controls, "drivingPanel", "Driving", "drivingButton", "Driving"},
    {OptionGroup::Accessibility, "accessibilityPanel", "Accessibility", "accessibilityButton",
     "Accessibility"},
};

// Looked up on each use and may be null, so callers check it; without the service, presses do
// nothing and the labels keep their text.
GameSettings* settings() {
    return Engine::current().service<GameSettings>();
}

}  // namespace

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

// Refreshes at once, so a screen that opens shows current values and a layout fitted to the
// present width.
void OptionsScreen::onEnable() {
    update();
}

// Places the rows in one or two columns, filled top to bottom and then left to right, and sizes
// the card to match. With no rows it returns before recording columns_, so a later call can still
// do the work.
void OptionsScreen::layOut() {
    GameObject* card = card_.get();
    GameObject* panel = card != nullptr ? card->parent() : nullptr;
    if (panel == nullptr || rows_.empty()) return;
    const float twoWide = 2 * cell_.x + 2 * origin_.x;
    // Two columns need 98% of the panel's width to hold both cells and both margins: with cells of
    // 760 and margins of 60 that is 1640, so a panel about 1674 wide.
    const int columns = rt(*panel).localRect().w * 0.98f >= twoWide ? 2 : 1;
    // update calls this each time, so unchanged column counts stop here. Changes to the rows or
    // cell size alone are therefore not picked up.
    if (columns == columns_) return;
    columns_ = columns;
    const std::size_t perColumn = (rows_.size() + columns - 1) / columns;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (GameObject* row = rows_[i].get())
            rt(*row).setAnchoredPosition({origin_.x + static_cast<float>(i / perColumn) * cell_.x,
                                          origin_.y + static_cast<float>(i % perColumn) * cell_.y});
    rt(*card).setSizeDelta({static_cast<float>(columns) * cell_.x + 2 * origin_.x,
                            origin_.y + static_cast<float>(perColumn) * cell_.y + foot_});
}

void OptionsScreen::update() {
    layOut();
    GameSettings* gs = settings();
    if (gs == nullptr) return;
    for (auto& [key, label] : values)
        if (Label* l = label.get()) l->text = gs->display(key);
    if (Label* l = statusLabel.get())
        l->text = gs->saveError().empty() ? "Changes apply at once and are saved."
                                          : "Not saved: " + gs->saveError();
}

// Returns the first screen whose panel is itself switched on, or null; inactive parents are not
// considered.
OptionsScreen* openOptionsScreen(GameObject& root) {
    for (const Screen& s : kScreens)
        if (GameObject* p = root.findChild(s.panel); p != nullptr && p->activeSelf())
            return p->getComponent<OptionsScreen>();
    return nullptr;
}

// True while an option screen or the controls panel is open. The settings card counts only when a
// badge is given and the two overlap on screen.
bool settingsScreenOpen(GameObject& root, const GameObject* badge) {
    if (openOptionsScreen(root) != nullptr) return true;
    GameObject* c = root.findChild("controlsPanel");
    if (c != nullptr && c->activeSelf()) return true;
    GameObject* panel = badge != nullptr ? root.findChild("settingsPanel") : nullptr;
    GameObject* card = panel != nullptr ? panel->findChild("SettingsCard") : nullptr;
    if (card == nullptr || !card->activeInHierarchy()) return false;
    const auto* brt = badge->getComponent<RectTransform>();
    if (brt == nullptr) return false;
    const Rect a = rt(*card).screenRect(), b = brt->screenRect();
    // The comparisons are strict, so rectangles that merely share an edge do not overlap.
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

void buildOptionScreens(GameObject& canvasRoot, GameObject& settingsPanel,
                        GameObject& settingsCard) {
    // The settings card grows by a row for the three screens' buttons.
    RectTransform& cardRt = rt(settingsCard);
    // The old height is read before the card grows, because the new buttons are placed from it.
    const float top = cardRt.sizeDelta().y;
    cardRt.setSizeDelta(cardRt.sizeDelta() + Vec2(0, 140));
    Handle<GameObject> sp(settingsPanel);
    // Takes off 36 at each side and two gaps of 24: a card 1200 wide gives buttons of 360 at x 36,
    // 420 and 804.
    const float bw = (cardRt.sizeDelta().x - 72 - 2 * 24) / 3;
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
        // Cells are at most 186 high and shrink when a column has too many rows for 98% of the
        // reference height, less the header and footer.
        const float cellH = std::min(
            186.0f, (Canvas::kReferenceHeight * 0.98f - y0 - foot) / static_cast<float>(perColumn));
        // A full cell of 186 gives buttons 110 high at offset 56; a cell of 120 gives 60 at offset
        // 50, which keeps 10 free below.
        const float bh = std::min(110.0f, cellH - 60), by = std::min(56.0f, cellH - bh - 10);
        const Vec2 size{2 * cellW + 2 * x0, y0 + perColumn * cellH + foot};
        GameObject& c = card(p, std::string(s.panel) + "Card", kCenter, {0, 0}, size);
        fitCard(c);
        screen.card_ = c;
        screen.cell_ = {cellW, cellH};
        screen.origin_ = {x0, y0};
        screen.foot_ = foot;
        label(c, std::string(s.panel) + "Title", std::string("<b>") + s.title + "</b>", kTop,
              {0, 30}, {900, 90}, style::kTitle, style::kInk);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const OptionDef& d = *rows[i];
            const std::string base = "option_" + d.key;
            // A row is one element, so that layOut moves it whole.
            GameObject& row = element(c, base + "_row");
            rt(row).place(kTopLeft, {0, 0}, {cellW, cellH});
            screen.rows_.emplace_back(row);
            const float x = 0, y = 0;
            label(row, base + "_caption", d.caption, kTopLeft, {x + 10, y}, {cellW - 40, 50},
                  style::kBody, style::kInkSoft, TextAlign::Left);
            // The click listener outlives this loop pass, so it copies the key, direction and
            // handle; the outer lambda may capture by reference because it is only called within
            // the pass.
            auto arrow = [&](const char* suffix, Icon icon, float ax, int dir) {
                GameObject& b = iconButton(row, base + suffix, icon, kTopLeft, {ax, y + by}, bh,
                                           style::kPrimaryDark);
                b.getComponent<Button>()->onClick.addListener([sh, key = d.key, dir] {
                    if (OptionsScreen* os = sh.get()) os->step(key, dir);
                });
            };
            arrow("_prev", Icon::ArrowLeft, x, -1);
            // The value button steps forward like the next arrow. With buttons 110 high it spans
            // 126 to 594, leaving gaps of 16 to both arrows, and the cell's last 40 stay free as
            // space between columns.
            GameObject& value = button(row, base, "", kTopLeft, {x + bh + 16, y + by},
                                       {cellW - 2 * (bh + 16) - 40, bh}, style::kPrimary);
            value.getComponent<Button>()->onClick.addListener([sh, key = d.key] {
                if (OptionsScreen* os = sh.get()) os->step(key, 1);
            });
            Label* text = nullptr;
            if (GameObject* t = value.findChild("Text")) text = t->getComponent<Label>();
            // update needs a label to write to, so one is made when the button has no usable Text
            // child.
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
        // Runs only now that the card, sizes and rows are set; until then all rows sit at the
        // card's top left corner.
        screen.layOut();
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
