/*
 * Shows the key and controller bindings on a card and lets the player change them.
 * buildControlsPanel() creates the cells once, with empty labels and names derived from the
 * action; refresh() later finds them by those names and fills them in. A click on a cell starts
 * listening, update() takes the first acceptable input of a later frame, assign() puts it into a
 * copy of the bindings, and apply() hands that to Input, redraws and saves. Waiting for a
 * controller button also switches the event system's navigation off, so a listen has to end
 * through stopListening(), which restores it.
 */
#include "scenes/controls_panel.h"

#include <cctype>

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/ui/pad_glyphs.h"
#include "platform/ui/ui.h"
#include "scenes/options_panel.h"

namespace ts {

namespace {

using namespace ui;

struct ActionRow {
    const char* action;
    const char* caption;
};
// Supplies captions alone; which rows appear, and in what order, follows KeyBindings::actions().
const ActionRow kRows[] = {
    {"throttle", "Throttle"},      {"brake", "Brake / reverse"}, {"steerLeft", "Steer left"},
    {"steerRight", "Steer right"}, {"handbrake", "Handbrake"},   {"gear", "Gear (reverse toggle)"},
    {"camera", "Camera view"},
};

// "cameraView" → "Camera view", for an action the table above does not know yet.
std::string captionOf(const std::string& action) {
    for (const ActionRow& r : kRows)
        if (action == r.action) return r.caption;
    std::string out;
    for (char c : action) {
        if (out.empty())
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (std::isupper(static_cast<unsigned char>(c)))
            out +=
                std::string(" ") + static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else
            out += c;
    }
    return out;
}

bool steers(const std::string& action) {
    return action == "steerLeft" || action == "steerRight";
}

// The controller inputs shown for an action: the stick first for steering.
std::vector<std::string> padShown(const std::string& action, const KeyBindings& pad) {
    std::vector<std::string> out;
    // Added whatever the bindings hold, so a steering row never shows "(none)".
    if (steers(action)) out.push_back("left stick");
    for (const std::string& k : pad.of(action)) out.push_back(k);
    return out;
}

// This name and the one below tie buildControlsPanel(), which creates the cells, to refresh(),
// which searches for them; for "brake" it is "controlsKey_brake".
std::string keyButtonName(const std::string& action) {
    return "controlsKey_" + action;
}
std::string padButtonName(const std::string& action) {
    return "controlsPad_" + action;
}

std::string displayKeys(const std::vector<std::string>& keys) {
    if (keys.empty()) return "(none)";
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + KeyBindings::label(k);
    return out;
}

// A controller cell: its glyphs from the left, then their names.
void showPad(GameObject* cell, const std::vector<std::string>& inputs, const std::string& text) {
    if (cell == nullptr) return;
    GameObject* g = cell->findChild("Glyphs");
    GameObject* t = cell->findChild("Text");
    if (g == nullptr || t == nullptr) return;
    if (Label* l = t->getComponent<Label>()) l->text = text;
    if (PadGlyphs* glyphs = g->getComponent<PadGlyphs>()) glyphs->inputs = inputs;
    RectTransform& gr = rt(*g);
    // The width is set first because the text's inset is read back from it: glyphs at x 22 and 100
    // wide put the text at 22 + 100 + 16 = 138.
    gr.setSizeDelta({PadGlyphs::widthOf(inputs, gr.sizeDelta().y), gr.sizeDelta().y});
    rt(*t).stretch(gr.anchoredPosition().x + gr.sizeDelta().x + 16, 0, 16, 0);
}

// Depth-first, the root included, and the first match wins, so cell names must be unique under the
// panel.
GameObject* findIn(GameObject& root, const std::string& name) {
    if (root.name() == name) return &root;
    for (GameObject* c : root.children())
        if (GameObject* f = findIn(*c, name)) return f;
    return nullptr;
}

}  // namespace

bool saveKeyBindings(Settings& settings, const KeyBindings& bindings, std::string* why) {
    return saveBindings(settings, &bindings, nullptr, why);
}

bool saveBindings(Settings& settings, const KeyBindings* keys, const KeyBindings* pad,
                  std::string* why) {
    // The patch holds just the sets passed in, so saving keys does not write "padButtons" at all.
    nlohmann::json patch = nlohmann::json::object();
    if (keys != nullptr) patch["keys"] = keys->toJson();
    if (pad != nullptr) patch["padButtons"] = pad->toJson();
    return settings.update(patch, why);
}

void ControlsScreen::listen(const std::string& action) {
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    // An unknown action returns before stopListening(), so it does not disturb a listen already
    // under way.
    if (in->bindings().keys.count(action) == 0) return;
    stopListening();
    listening_ = action;
    listenFrame_ = static_cast<long long>(engine().frameCount());
    setStatus("Press a key for " + captionOf(action) + " (Escape cancels)");
}

void ControlsScreen::listenPad(const std::string& action) {
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    if (in->padBindings().keys.count(action) == 0) return;
    // Has to run before navigationWas_ is saved. Going straight from one controller row to another
    // would otherwise save the false set by the first listen, and navigation would stay off
    // afterwards.
    stopListening();
    listening_ = action;
    pad_ = true;
    listenFrame_ = static_cast<long long>(engine().frameCount());
    if (EventSystem* es = engine().service<EventSystem>()) {
        navigationWas_ = es->keyboardNavigation;
        es->keyboardNavigation = false;
    }
    const PadFamily f = glyphFamily(in, engine().service<GameSettings>());
    setStatus("Press a controller button for " + captionOf(action) + " (" +
              padInputLabel("pad b", f) + " or Escape cancels)");
}

void ControlsScreen::stopListening() {
    // pad_ guards the restore: when no controller listen is open, a call does not write an old
    // navigationWas_ over the current setting.
    if (pad_)
        if (EventSystem* es = engine().service<EventSystem>())
            es->keyboardNavigation = navigationWas_;
    pad_ = false;
    listening_.clear();
}

void ControlsScreen::back() {
    // The first call during a listen just cancels it and keeps the panel open; the next one closes
    // the panel and shows the settings panel, if it still exists.
    if (!listening_.empty()) {
        stopListening();
        setStatus("Choose an action to give it another key or button.");
        return;
    }
    gameObject().setActive(false);
    if (GameObject* s = settingsPanel.get()) s->setActive(true);
}

void ControlsScreen::resetToDefaults() {
    // An open listen would otherwise bind the next press on top of the fresh defaults.
    stopListening();
    const KeyBindings keys = KeyBindings::defaults(), pad = KeyBindings::padDefaults();
    apply(&keys, &pad);
}

std::string ControlsScreen::status() const {
    const Label* l = statusLabel.get();
    return l != nullptr ? l->text : std::string();
}

void ControlsScreen::onEnable() {
    stopListening();
    // The labels start empty and the bindings may have changed while the panel was hidden, so they
    // are filled on every showing.
    refresh();
    setStatus("Choose an action to give it another key or button.");
}

void ControlsScreen::onDisable() {
    // Hiding the panel in the middle of a controller listen would otherwise leave navigation off
    // for the other screens.
    stopListening();
}

void ControlsScreen::update() {
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    const PadFamily f = glyphFamily(in, engine().service<GameSettings>());
    // Runs even when nothing is awaited, so the glyphs follow a change of controller; refresh()
    // stores the new family, so it happens once per change.
    if (f != family_) refresh();
    if (listening_.empty()) return;
    // The press that clicked the row can still count as down in this frame, and would be bound at
    // once.
    if (static_cast<long long>(engine().frameCount()) == listenFrame_) return;
    const auto& padInputs = KeyBindings::padInputs();
    for (const std::string& k : in->keysDownThisFrame()) {
        // Escape and pad B go back through the event system. Listening for a key, Enter
        // presses buttons and the controller is ignored; listening for a button, keys are.
        if (k == "escape" || k == "pad b") continue;
        // A prefix test: rfind from position 0 can match only at the start, so "pad a" passes and
        // "space" does not.
        const bool isPad = k.rfind("pad ", 0) == 0;
        if (pad_) {
            if (!isPad || std::find(padInputs.begin(), padInputs.end(), k) == padInputs.end())
                continue;
        } else if (k == "return" || isPad) {
            continue;
        }
        assign(k);
        // Stops at one input: assign() has emptied listening_, so a second key of this frame would
        // go to an action with no name.
        return;
    }
}

void ControlsScreen::assign(const std::string& key) {
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    KeyBindings b = pad_ ? in->padBindings() : in->bindings();
    b.assign(listening_, key);
    // pad_ and listening_ are used before stopListening(), which clears both; the copy of pad_
    // then tells apply() which set changed.
    const bool pad = pad_;
    stopListening();
    apply(pad ? nullptr : &b, pad ? &b : nullptr);
}

void ControlsScreen::apply(const KeyBindings* keys, const KeyBindings* pad) {
    if (Input* in = engine().service<Input>()) {
        // Input takes the change before the save is tried, so it works for this run even when
        // there are no settings or writing them fails. A null pointer means that set is unchanged.
        if (keys != nullptr) in->setBindings(*keys);
        if (pad != nullptr) in->setPadBindings(*pad);
    }
    refresh();
    Settings* s = engine().service<Settings>();
    std::string why;
    if (s == nullptr) {
        setStatus("Changed for this run only.");
    } else if (!saveBindings(*s, keys, pad, &why)) {
        log::error("Controls: {}", why);
        setStatus("Changed for this run only: " + why);
    } else {
        log::info("Controls: {} saved to {}", pad != nullptr ? "buttons" : "keys", s->path());
        setStatus("Saved.");
    }
}

void ControlsScreen::refresh() {
    Input* in = engine().service<Input>();
    const KeyBindings b = in != nullptr ? in->bindings() : KeyBindings::defaults();
    const KeyBindings pad = in != nullptr ? in->padBindings() : KeyBindings::padDefaults();
    family_ = glyphFamily(in, engine().service<GameSettings>());
    auto setText = [](GameObject* o, const std::string& text) {
        if (o == nullptr) return;
        if (GameObject* t = o->findChild("Text"))
            if (Label* l = t->getComponent<Label>()) l->text = text;
    };
    for (const std::string& action : KeyBindings::actions()) {
        setText(findIn(gameObject(), keyButtonName(action)), displayKeys(b.of(action)));
        const std::vector<std::string> shown = padShown(action, pad);
        showPad(findIn(gameObject(), padButtonName(action)), shown,
                shown.empty() ? "(none)" : padInputsLabel(shown, family_));
    }
    // The two fixed rows.
    showPad(findIn(gameObject(), padButtonName("back")), {"pad b"},
            padInputLabel("pad b", family_));
    showPad(findIn(gameObject(), padButtonName("menus")), {"pad up", "pad a"},
            "D-pad, " + padInputLabel("pad a", family_));
}

void ControlsScreen::setStatus(const std::string& text) {
    if (Label* l = statusLabel.get()) l->text = text;
}

ControlsScreen& buildControlsPanel(GameObject& canvasRoot, GameObject& settingsPanel) {
    GameObject& p = panel(canvasRoot, "controlsPanel");
    ControlsScreen& screen = p.addComponent<ControlsScreen>();
    screen.settingsPanel = settingsPanel;
    // The listeners hold this handle instead of a reference, so a click after the screen is gone
    // does nothing.
    Handle<ControlsScreen> sh(screen);

    // One row per action of the bindings' table, two fixed rows, the status and the buttons.
    const std::vector<std::string>& actions = KeyBindings::actions();
    // Rows close up for a longer table so the card keeps to the reference height.
    const float top = 200, bottom = 150, fixedH = 60;
    // Header, fixed rows and footer take 200 + 120 + 150 = 470. Seven rows at the full 90 add 630,
    // for a card of 1100; when the total would pass 98% of the reference height, the rows shrink
    // to fit.
    const float rowH =
        std::min(90.0f, (Canvas::kReferenceHeight * 0.98f - top - 2 * fixedH - bottom) /
                            static_cast<float>(actions.size()));
    const Vec2 size{1500, top + rowH * static_cast<float>(actions.size()) + 2 * fixedH + bottom};
    GameObject& c = card(p, "ControlsCard", kCenter, {0, 0}, size);
    fitCard(c);
    label(c, "ControlsTitle", "<b>Controls</b>", kTop, {0, 30}, {800, 90}, style::kTitle,
          style::kInk);
    const float colAction = 70, colKeys = 460, colPad = 930;
    const float wAction = 380, wKeys = 440, wPad = 510;
    float y = 150;
    label(c, "ControlsHeadAction", "<b>Action</b>", kTopLeft, {colAction, y}, {wAction, 50},
          style::kSmall, style::kInkSoft, TextAlign::Left);
    label(c, "ControlsHeadKeys", "<b>Keyboard</b>", kTopLeft, {colKeys, y}, {wKeys, 50},
          style::kSmall, style::kInkSoft);
    label(c, "ControlsHeadPad", "<b>Game controller</b>", kTopLeft, {colPad, y}, {wPad, 50},
          style::kSmall, style::kInkSoft);
    y = top;
    const float bh = rowH - 10;
    // The controller's cell: its glyphs on the left, their names after them.
    auto padCell = [&](GameObject& parent) {
        GameObject& g = element(parent, "Glyphs");
        rt(g).place(kLeft, {22, 0}, {230, bh - 20});
        g.addComponent<PadGlyphs>();
        GameObject& t = element(parent, "Text");
        // A starting inset past the glyph area, 22 + 230 + 10; showPad() replaces it once the
        // glyphs' width is known.
        rt(t).stretch(262, 0, 20, 0);
        t.addComponent<Label>("", style::kSmall, style::kPaper).alignment = TextAlign::Left;
    };
    for (const std::string& action : actions) {
        label(c, "controlsCaption_" + action, captionOf(action), kTopLeft, {colAction, y + 10},
              {wAction, bh - 20}, style::kBody, style::kInk, TextAlign::Left);
        GameObject& b = button(c, keyButtonName(action), "", kTopLeft, {colKeys, y}, {wKeys, bh},
                               style::kPrimary);
        // refresh() looks for a child called "Text", so the label goes on one with that name.
        GameObject& t = element(b, "Text");
        rt(t).stretch(30, 0, 30, 0);
        t.addComponent<Label>("", style::kBody, style::kPaper);
        b.getComponent<Button>()->onClick.addListener([sh, action] {
            if (ControlsScreen* s = sh.get()) s->listen(action);
        });
        GameObject& pb = button(c, padButtonName(action), "", kTopLeft, {colPad, y}, {wPad, bh},
                                style::kPrimaryDark);
        padCell(pb);
        pb.getComponent<Button>()->onClick.addListener([sh, action] {
            if (ControlsScreen* s = sh.get()) s->listenPad(action);
        });
        y += rowH;
    }
    struct Fixed {
        const char* action;
        const char* caption;
        const char* keys;
        std::vector<std::string> pad;
    };
    // These rows have no listener, and refresh() draws them apart from its loop. It spells out the
    // same pad inputs again, so a change here is needed there too.
    const Fixed fixed[] = {{"back", "Back / pause", "Escape", {"pad b"}},
                           {"menus", "Move in menus", "Arrows, Enter", {"pad up", "pad a"}}};
    for (const Fixed& f : fixed) {
        label(c, std::string("controlsCaption_") + f.action, f.caption, kTopLeft,
              {colAction, y + 8}, {wAction, fixedH - 16}, style::kBody, style::kInk,
              TextAlign::Left);
        label(c, std::string("controlsFixed_") + f.action, f.keys, kTopLeft, {colKeys, y + 8},
              {wKeys, fixedH - 16}, style::kBody, style::kInkSoft);
        GameObject& cell = element(c, padButtonName(f.action));
        rt(cell).place(kTopLeft, {colPad, y}, {wPad, fixedH});
        GameObject& g = element(cell, "Glyphs");
        rt(g).place(kLeft, {22, 0}, {230, fixedH - 14});
        g.addComponent<PadGlyphs>().inputs = f.pad;
        GameObject& t = element(cell, "Text");
        rt(t).stretch(262, 0, 20, 0);
        t.addComponent<Label>("", style::kSmall, style::kInkSoft).alignment = TextAlign::Left;
        y += fixedH;
    }
    GameObject& status = label(c, "controlsStatus", "", kBottomLeft, {70, -90}, {860, 56},
                               style::kSmall, style::kInkSoft, TextAlign::Left);
    screen.statusLabel = Handle<Label>(*status.getComponent<Label>());
    button(c, "controlsReset", "Reset to defaults", kBottomRight, {-50, -30}, {420, 100},
           style::kInkSoft)
        .getComponent<Button>()
        ->onClick.addListener([sh] {
            if (ControlsScreen* s = sh.get()) s->resetToDefaults();
        });
    iconButton(c, "controlsBack", Icon::Back, kTopLeft, {36, 36}, 110, style::kInkSoft)
        .getComponent<Button>()
        ->onClick.addListener([sh] {
            if (ControlsScreen* s = sh.get()) s->back();
        });
    // Starts hidden; showing it runs onEnable(), which fills the empty labels.
    p.setActive(false);
    return screen;
}

}  // namespace ts
