/*
 * Introduces a level with a title card and, on the first level, a box of driving tips.
 * addLevelIntro builds both hidden and hands them to the component; start fills the title and
 * decides what to show, and update hides the card after its time. While the tips are open, update
 * also keeps their wording in step with the keyboard or controller in use, through steeringTip and
 * brakingTip. Closing the box stores that the tips were seen.
 */
#include "gameplay/level_intro.h"

#include <fmt/format.h>

#include "gameplay/autopilot.h"
#include "gameplay/game_manager.h"
#include "platform/driving/driving.h"
#include "platform/engine/game_settings.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/pad_glyphs.h"
#include "state/keys.h"

namespace ts {

// Takes the number the player sees, counted from 1. Number 3 with the course name "Dock" gives
// "LEVEL 3 · Dock"; without a name it is just "LEVEL 3".
std::string LevelIntro::title(int levelNumber, const std::string& courseName) {
    if (courseName.empty()) return fmt::format("LEVEL {}", levelNumber);
    return fmt::format("LEVEL {} \u00B7 {}", levelNumber, courseName);
}

// Takes the level from the manager on the same object, which works whichever of the two starts
// first because levelIndex reads the stored value on demand. Without a manager it falls back to
// index 0.
void LevelIntro::start() {
    GameManager* gm = gameObject().getComponent<GameManager>();
    const int level = gm != nullptr ? gm->levelIndex() : 0;
    std::optional<CourseDef> c = courseForLevel(level);
    if (Label* l = titleText.get()) l->text = title(level + 1, c ? c->name : std::string());
    if (GameObject* t = titleCard.get()) t->setActive(true);
    hideAt_ = engine().time() + titleSeconds;
    // Tips belong to index 0 alone and return on each visit until they have been dismissed.
    if (GameObject* t = tips.get())
        t->setActive(level == 0 && prefs().getInt(keys::kLevelTipsSeen) != 1);
}

namespace {
// Label of the i-th key bound to an action, or empty text when fewer are bound; the callers treat
// empty as "leave it out".
std::string firstKey(const Input& in, const char* action, std::size_t i) {
    const auto& keys = in.bindings().of(action);
    return i < keys.size() ? KeyBindings::label(keys[i]) : std::string();
}
}  // namespace

// Builds the text from the current bindings. On a controller the stick is named in any case, and
// the buttons are added only when both directions have one. On a keyboard the second pair is
// optional too, giving "Steer with Left and Right (or A and D)", while a missing first key sends
// the player to the settings instead.
LevelIntro::Tip LevelIntro::steeringTip(const Input& in, bool pad, PadFamily family) {
    if (pad) {
        Tip t{"Steer with the left stick", {"left stick"}};
        const auto& l = in.padBindings().of("steerLeft");
        const auto& r = in.padBindings().of("steerRight");
        if (!l.empty() && !r.empty()) {
            t.text +=
                " (or " + padInputLabel(l[0], family) + " and " + padInputLabel(r[0], family) + ")";
            t.glyphs = {"left stick", l[0], r[0]};
        }
        return t;
    }
    const std::string l0 = firstKey(in, "steerLeft", 0), r0 = firstKey(in, "steerRight", 0);
    const std::string l1 = firstKey(in, "steerLeft", 1), r1 = firstKey(in, "steerRight", 1);
    if (l0.empty() || r0.empty()) return {"Steer with the steering keys (Settings, Controls)", {}};
    Tip t{"Steer with " + l0 + " and " + r0, {}};
    if (!l1.empty() && !r1.empty()) t.text += " (or " + l1 + " and " + r1 + ")";
    return t;
}

// The wording depends on how reverse works: by a gear button when reverseToggle is on, otherwise
// by holding the brake. Unbound inputs get general words, so the sentence stays whole.
LevelIntro::Tip LevelIntro::brakingTip(const Input& in, bool pad, PadFamily family,
                                       bool reverseToggle) {
    std::string brake, gear;
    std::vector<std::string> glyphs;
    if (pad) {
        const auto& b = in.padBindings().of("brake");
        const auto& g = in.padBindings().of("gear");
        if (!b.empty()) {
            brake = padInputLabel(b[0], family);
            glyphs.push_back(b[0]);
        }
        if (!g.empty()) {
            gear = padInputLabel(g[0], family);
            // The gear glyph is drawn only when the sentence mentions the gear.
            if (reverseToggle) glyphs.push_back(g[0]);
        }
    } else {
        brake = firstKey(in, "brake", 0);
        gear = firstKey(in, "gear", 0);
    }
    if (brake.empty()) brake = "The brake";
    if (reverseToggle)
        return {brake + " brakes; " + (gear.empty() ? "the gear" : gear) +
                    " puts it in reverse at a standstill",
                glyphs};
    return {brake + " brakes; hold it at a standstill to reverse", glyphs};
}

// Called each frame while the box is open, but rewrites the lines only when a controller comes or
// goes or its family changes. The key is -1 for the keyboard and the family's number for a
// controller.
void LevelIntro::showTips() {
    GameObject* box = tips.get();
    const Input* in = engine().service<Input>();
    if (box == nullptr || in == nullptr) return;
    const bool pad = in->padConnected();
    const PadFamily family = glyphFamily(in, engine().service<GameSettings>());
    const int key = pad ? static_cast<int>(family) : -1;
    if (key == shownFor_) return;
    shownFor_ = key;
    const Tip lines[] = {steeringTip(*in, pad, family),
                         brakingTip(*in, pad, family, DrivingSettings::instance().reverseToggle())};
    // Only the first two lines depend on the input; the third keeps the text it was built with. A
    // row lacking one of its parts is passed over.
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        GameObject* text = box->findChild("tip" + n);
        GameObject* icon = box->findChild("tipIcon" + n);
        GameObject* glyphs = box->findChild("tipGlyphs" + n);
        if (text == nullptr || icon == nullptr || glyphs == nullptr) continue;
        text->getComponent<Label>()->text = lines[i].text;
        // With a controller the tip leads with its glyphs instead of the icon.
        const bool drawn = !lines[i].glyphs.empty();
        icon->setActive(!drawn);
        glyphs->setActive(drawn);
        PadGlyphs* g = glyphs->getComponent<PadGlyphs>();
        g->inputs = lines[i].glyphs;
        g->family = family;
        RectTransform& gr = ui::rt(*glyphs);
        // The glyph strip is sized first because the text is placed from its right edge.
        gr.setSizeDelta({PadGlyphs::widthOf(g->inputs, gr.sizeDelta().y), gr.sizeDelta().y});
        RectTransform& tr = ui::rt(*text);
        // With glyphs at 40 and 150 wide, the text starts at 40 + 150 + 30 = 220; without them it
        // returns to 130, the place it was built at.
        tr.setAnchoredPosition({drawn ? gr.anchoredPosition().x + gr.sizeDelta().x + 30 : 130,
                                tr.anchoredPosition().y});
        // Uses the position just set, so the order matters. In a box 1240 wide, text at 220 gets
        // 1240 - 220 - 30 = 990, and text at 130 gets 1080.
        tr.setSizeDelta(
            {ui::rt(*box).sizeDelta().x - tr.anchoredPosition().x - 30, tr.sizeDelta().y});
    }
}

void LevelIntro::update() {
    GameObject* t = titleCard.get();
    if (t != nullptr && t->activeSelf() && engine().time() >= hideAt_) t->setActive(false);
    if (GameObject* box = tips.get(); box != nullptr && box->activeSelf()) showTips();
}

// The only place that marks the tips as seen: leaving the level with the box open brings them back
// next time.
void LevelIntro::dismissTips() {
    if (GameObject* t = tips.get()) t->setActive(false);
    prefs().setInt(keys::kLevelTipsSeen, 1);
}

// Adds the component to the manager's object, where start looks for the GameManager. The child
// names given here, such as "tip1" and "tipGlyphs1", are the ones showTips searches for, so rename
// them in both places.
LevelIntro& addLevelIntro(GameObject& gmObj, GameObject& canvas, GameObject& hud) {
    using namespace ui;
    LevelIntro& intro = gmObj.addComponent<LevelIntro>();

    // The counter says what it counts.
    if (GameObject* counter = hud.findChild("collisionCard")) {
        // The card grows by 30 and its number shifts by 14 to make room for the caption. A HUD
        // without this card just goes without it.
        rt(*counter).setSizeDelta(rt(*counter).sizeDelta() + Vec2(0, 30));
        if (GameObject* n = counter->findChild("collisiontxt"))
            rt(*n).setAnchoredPosition(rt(*n).anchoredPosition() + Vec2(0, 14));
        label(*counter, "touchesCaption", "TOUCHES", kTop, {30, 10}, {200, 34}, 26, style::kInkSoft)
            .getComponent<Label>()
            ->bold = true;
    }

    GameObject& card = ui::card(canvas, "titleCard", kCenter, {0, -200}, {1100, 150},
                                Color{0.12f, 0.16f, 0.27f, 0.88f});
    GameObject& text =
        label(card, "titleText", "", kCenter, {0, 0}, {1040, 120}, style::kHeading, style::kPaper);
    text.getComponent<Label>()->bold = true;
    card.setActive(false);
    intro.titleCard = &card;
    intro.titleText = text.getComponent<Label>();

    GameObject& tips =
        ui::card(canvas, "levelTips", kCenter, {0, 110}, {1240, 310}, Color{1, 1, 1, 0.95f});
    // The first two lines are starting texts that showTips replaces with the real bindings.
    const char* lines[] = {
        "Steer with Left and Right (or A and D)",
        "Down brakes; hold it at a standstill to reverse",
        "Stop inside the yellow box, and touch nothing",
    };
    const Icon icons[] = {Icon::SteeringWheel, Icon::BrakePedal, Icon::Check};
    for (int i = 0; i < 3; ++i) {
        // The rows start at 30, 110 and 190, each 60 high with a gap of 20.
        const float y = 30.0f + 80.0f * static_cast<float>(i);
        image(tips, fmt::format("tipIcon{}", i + 1), kTopLeft, {40, y}, {60, 60}, style::kPrimary,
              style::kRound, icons[i]);
        label(tips, fmt::format("tip{}", i + 1), lines[i], kTopLeft, {130, y}, {1080, 60},
              style::kBody, style::kInk, TextAlign::Left);
        // The third row has no glyph strip, since no input is named in it.
        if (i < 2) {
            GameObject& g = element(tips, fmt::format("tipGlyphs{}", i + 1));
            rt(g).place(kTopLeft, {40, y}, {60, 60});
            g.addComponent<PadGlyphs>();
            g.setActive(false);
        }
    }
    // The listener captures a handle, so a press after the component is gone does nothing.
    Handle<LevelIntro> ih(intro);
    button(tips, "tipsClose", "GOT IT", kBottomRight, {-30, -24}, {300, 80}, style::kGo,
           Icon::Check)
        .getComponent<Button>()
        ->onClick.addListener([ih] {
            if (LevelIntro* i = ih.get()) i->dismissTips();
        });
    tips.setActive(false);
    intro.tips = &tips;
    return intro;
}

}  // namespace ts
