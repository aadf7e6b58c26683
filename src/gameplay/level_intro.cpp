#include "gameplay/level_intro.h"

#include <fmt/format.h>

#include "gameplay/autopilot.h"
#include "gameplay/game_manager.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {

std::string LevelIntro::title(int levelNumber, const std::string& courseName) {
    if (courseName.empty()) return fmt::format("LEVEL {}", levelNumber);
    return fmt::format("LEVEL {} \u00B7 {}", levelNumber, courseName);
}

void LevelIntro::start() {
    GameManager* gm = gameObject().getComponent<GameManager>();
    const int level = gm != nullptr ? gm->levelIndex() : 0;
    std::optional<CourseDef> c = courseForLevel(level);
    if (Label* l = titleText.get()) l->text = title(level + 1, c ? c->name : std::string());
    if (GameObject* t = titleCard.get()) t->setActive(true);
    hideAt_ = engine().time() + titleSeconds;
    if (GameObject* t = tips.get())
        t->setActive(level == 0 && prefs().getInt(keys::kLevelTipsSeen) != 1);
}

void LevelIntro::update() {
    GameObject* t = titleCard.get();
    if (t != nullptr && t->activeSelf() && engine().time() >= hideAt_) t->setActive(false);
}

void LevelIntro::dismissTips() {
    if (GameObject* t = tips.get()) t->setActive(false);
    prefs().setInt(keys::kLevelTipsSeen, 1);
}

LevelIntro& addLevelIntro(GameObject& gmObj, GameObject& canvas, GameObject& hud) {
    using namespace ui;
    LevelIntro& intro = gmObj.addComponent<LevelIntro>();

    // The counter says what it counts.
    if (GameObject* counter = hud.findChild("collisionCard")) {
        rt(*counter).sizeDelta.y += 30;
        if (GameObject* n = counter->findChild("collisiontxt")) rt(*n).anchoredPosition.y += 14;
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
    const char* lines[] = {
        "Steer with Left and Right (or A and D)",
        "Down brakes; hold it at a standstill to reverse",
        "Stop inside the yellow box, and touch nothing",
    };
    const Icon icons[] = {Icon::SteeringWheel, Icon::BrakePedal, Icon::Check};
    for (int i = 0; i < 3; ++i) {
        const float y = 30.0f + 80.0f * static_cast<float>(i);
        image(tips, fmt::format("tipIcon{}", i + 1), kTopLeft, {40, y}, {60, 60}, style::kPrimary,
              style::kRound, icons[i]);
        label(tips, fmt::format("tip{}", i + 1), lines[i], kTopLeft, {130, y}, {1120, 60},
              style::kBody, style::kInk, TextAlign::Left);
    }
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
