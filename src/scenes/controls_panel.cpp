#include "scenes/controls_panel.h"

#include <cctype>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/ui/ui.h"

namespace ts {

namespace {

using namespace ui;

struct ActionRow {
    const char* action;
    const char* caption;
    const char* pad;
};
const ActionRow kRows[] = {
    {"throttle", "Throttle", "Right trigger"},   {"brake", "Brake / reverse", "Left trigger"},
    {"steerLeft", "Steer left", "Left stick"},   {"steerRight", "Steer right", "Left stick"},
    {"handbrake", "Handbrake", "A or X"},        {"gear", "Gear (reverse toggle)", "Y"},
    {"camera", "Camera view", "Right shoulder"},
};

std::string captionOf(const std::string& action) {
    for (const ActionRow& r : kRows)
        if (action == r.action) return r.caption;
    return action;
}

std::string keyButtonName(const std::string& action) {
    return "controlsKey_" + action;
}

// "left shift" → "Left Shift".
std::string displayKey(const std::string& key) {
    std::string s = key;
    bool start = true;
    for (char& c : s) {
        if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return s;
}

std::string displayKeys(const std::vector<std::string>& keys) {
    if (keys.empty()) return "(none)";
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + displayKey(k);
    return out;
}

GameObject* findIn(GameObject& root, const std::string& name) {
    if (root.name() == name) return &root;
    for (GameObject* c : root.children())
        if (GameObject* f = findIn(*c, name)) return f;
    return nullptr;
}

}  // namespace

bool saveKeyBindings(Settings& settings, const KeyBindings& bindings, std::string* why) {
    return settings.update({{"keys", bindings.toJson()}}, why);
}

void ControlsScreen::listen(const std::string& action) {
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    if (in->bindings().keys.count(action) == 0) return;
    listening_ = action;
    listenFrame_ = static_cast<long long>(engine().frameCount());
    setStatus("Press a key for " + captionOf(action) + " (Escape cancels)");
}

void ControlsScreen::back() {
    if (!listening_.empty()) {
        listening_.clear();
        setStatus("Choose an action to give it another key.");
        return;
    }
    gameObject().setActive(false);
    if (GameObject* s = settingsPanel.get()) s->setActive(true);
}

void ControlsScreen::resetToDefaults() {
    listening_.clear();
    apply(KeyBindings::defaults());
}

std::string ControlsScreen::status() const {
    const Label* l = statusLabel.get();
    return l != nullptr ? l->text : std::string();
}

void ControlsScreen::onEnable() {
    listening_.clear();
    refresh();
    setStatus("Choose an action to give it another key.");
}

void ControlsScreen::update() {
    if (listening_.empty()) return;
    if (static_cast<long long>(engine().frameCount()) == listenFrame_) return;
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    for (const std::string& k : in->keysDownThisFrame()) {
        // Escape goes back through the event system; Enter presses buttons; the controller's
        // buttons are fixed.
        if (k == "escape" || k == "return" || k.rfind("pad ", 0) == 0) continue;
        assign(k);
        return;
    }
}

void ControlsScreen::assign(const std::string& key) {
    Input* in = engine().service<Input>();
    if (in == nullptr) return;
    KeyBindings b = in->bindings();
    b.assign(listening_, key);
    listening_.clear();
    apply(b);
}

void ControlsScreen::apply(const KeyBindings& bindings) {
    if (Input* in = engine().service<Input>()) in->setBindings(bindings);
    refresh();
    Settings* s = engine().service<Settings>();
    std::string why;
    if (s == nullptr) {
        setStatus("Keys changed for this run only.");
    } else if (!saveKeyBindings(*s, bindings, &why)) {
        log::error("Controls: {}", why);
        setStatus("Keys changed for this run only: " + why);
    } else {
        log::info("Controls: keys saved to {}", s->path());
        setStatus("Saved.");
    }
}

void ControlsScreen::refresh() {
    Input* in = engine().service<Input>();
    const KeyBindings b = in != nullptr ? in->bindings() : KeyBindings::defaults();
    for (const ActionRow& r : kRows) {
        GameObject* button = findIn(gameObject(), keyButtonName(r.action));
        if (button == nullptr) continue;
        if (GameObject* t = button->findChild("Text"))
            if (Label* l = t->getComponent<Label>()) l->text = displayKeys(b.of(r.action));
    }
}

void ControlsScreen::setStatus(const std::string& text) {
    if (Label* l = statusLabel.get()) l->text = text;
}

ControlsScreen& buildControlsPanel(GameObject& canvasRoot, GameObject& settingsPanel) {
    GameObject& p = panel(canvasRoot, "controlsPanel");
    ControlsScreen& screen = p.addComponent<ControlsScreen>();
    screen.settingsPanel = settingsPanel;
    Handle<ControlsScreen> sh(screen);

    GameObject& c = card(p, "ControlsCard", kCenter, {0, 0}, {1120, 1040});
    label(c, "ControlsTitle", "<b>Controls</b>", kTop, {0, 30}, {800, 90}, style::kTitle,
          style::kInk);
    const float colAction = 70, colKeys = 430, colPad = 840;
    float y = 150;
    label(c, "ControlsHeadAction", "<b>Action</b>", kTopLeft, {colAction, y}, {360, 50},
          style::kSmall, style::kInkSoft, TextAlign::Left);
    label(c, "ControlsHeadKeys", "<b>Keyboard</b>", kTopLeft, {colKeys, y}, {380, 50},
          style::kSmall, style::kInkSoft);
    label(c, "ControlsHeadPad", "<b>Game controller</b>", kTopLeft, {colPad, y}, {240, 50},
          style::kSmall, style::kInkSoft);
    y += 60;
    for (const ActionRow& r : kRows) {
        label(c, std::string("controlsCaption_") + r.action, r.caption, kTopLeft,
              {colAction, y + 10}, {360, 60}, style::kBody, style::kInk, TextAlign::Left);
        GameObject& b = button(c, keyButtonName(r.action), "", kTopLeft, {colKeys, y}, {380, 72},
                               style::kPrimary);
        GameObject& t = element(b, "Text");
        rt(t).stretch(30, 0, 30, 0);
        t.addComponent<Label>("", style::kBody, style::kPaper);
        b.getComponent<Button>()->onClick.addListener([sh, a = std::string(r.action)] {
            if (ControlsScreen* s = sh.get()) s->listen(a);
        });
        label(c, std::string("controlsPad_") + r.action, r.pad, kTopLeft, {colPad, y + 10},
              {240, 60}, style::kBody, style::kInkSoft);
        y += 80;
    }
    const ActionRow fixed[] = {{"back", "Back / pause", "B"},
                               {"menus", "Move in menus", "D-pad, A"}};
    const char* fixedKeys[] = {"Escape", "Arrows, Enter"};
    for (int i = 0; i < 2; ++i) {
        label(c, std::string("controlsCaption_") + fixed[i].action, fixed[i].caption, kTopLeft,
              {colAction, y + 10}, {360, 60}, style::kBody, style::kInk, TextAlign::Left);
        label(c, std::string("controlsFixed_") + fixed[i].action, fixedKeys[i], kTopLeft,
              {colKeys, y + 10}, {380, 60}, style::kBody, style::kInkSoft);
        label(c, std::string("controlsPad_") + fixed[i].action, fixed[i].pad, kTopLeft,
              {colPad, y + 10}, {240, 60}, style::kBody, style::kInkSoft);
        y += 60;
    }
    GameObject& status = label(c, "controlsStatus", "", kBottomLeft, {70, -40}, {620, 60},
                               style::kSmall, style::kInkSoft, TextAlign::Left);
    screen.statusLabel = Handle<Label>(*status.getComponent<Label>());
    button(c, "controlsReset", "Reset keys", kBottomRight, {-50, -40}, {300, 100}, style::kInkSoft)
        .getComponent<Button>()
        ->onClick.addListener([sh] {
            if (ControlsScreen* s = sh.get()) s->resetToDefaults();
        });
    iconButton(c, "controlsBack", Icon::Back, kTopLeft, {36, 36}, 110, style::kInkSoft)
        .getComponent<Button>()
        ->onClick.addListener([sh] {
            if (ControlsScreen* s = sh.get()) s->back();
        });
    p.setActive(false);
    return screen;
}

}  // namespace ts
