/*
 * Shows saved stars and best times on a mode's level buttons and their sum on the mode button.
 * addLevelProgress builds the labels and fills the parallel lists, one entry per button; refresh,
 * run from every update, reads the records again and rewrites the labels, so a new result or an
 * opened lock shows without any notice.
 */
#include "menu/level_progress.h"

#include <fmt/format.h>

#include "state/level_records.h"

namespace ts {

// starText(2) is two gold stars and one grey; a colour with no stars gets no tag, and numbers past
// 3 still give three gold.
std::string starText(int stars) {
    std::string gold, grey;
    for (int i = 0; i < 3; ++i) (i < stars ? gold : grey) += "\u2605";
    std::string out;
    if (!gold.empty()) out += "<color=#FFC93C>" + gold + "</color>";
    if (!grey.empty()) out += "<color=#C9CED8>" + grey + "</color>";
    return out;
}

namespace {

// refresh runs on every update; text that is unchanged is not assigned again.
void setText(Label* l, const std::string& text) {
    if (l != nullptr && l->text != text) l->text = text;
}

}  // namespace

void LevelProgress::update() {
    refresh();
}

void LevelProgress::refresh() {
    int sum = 0;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const int best = bestStars(mode, n);
        sum += best;
        GameObject* lock = i < locks.size() ? locks[i].get() : nullptr;
        // MenuManager::unlockLevels opens a level by hiding this lock; a button without one counts
        // as open.
        const bool open = lock == nullptr || !lock->activeSelf();
        if (Label* s = stars[i].get()) {
            s->gameObject().setActive(open);
            setText(s, starText(best));
        }
        if (Label* t = i < times.size() ? times[i].get() : nullptr) {
            const std::optional<float> bt = bestTime(mode, n);
            t->gameObject().setActive(open && bt.has_value());
            if (bt) setText(t, formatLapTime(*bt));
        }
    }
    setText(total.get(), fmt::format("\u2605 {}/{}", sum, 3 * stars.size()));
}

LevelProgress& addLevelProgress(GameObject& host, const std::string& mode,
                                const std::vector<GameObject*>& levelButtons,
                                GameObject* modeButton) {
    using namespace ui;
    LevelProgress& p = host.addComponent<LevelProgress>();
    p.mode = mode;
    for (GameObject* b : levelButtons) {
        // The lock is looked up before the labels join the button's children.
        p.locks.emplace_back(b->child(1));
        GameObject& s =
            label(*b, "bestStars", starText(0), kBottom, {0, -56}, {210, 50}, 46, style::kPaper);
        p.stars.emplace_back(s.getComponent<Label>());
        GameObject& t = label(*b, "bestTime", "", kBottom, {0, -18}, {210, 30}, 26, style::kPaper);
        t.setActive(false);
        p.times.emplace_back(t.getComponent<Label>());
    }
    if (modeButton != nullptr) {
        GameObject& t = label(*modeButton, "ModeStars", "", kTop, {0, 495}, {560, 56}, style::kBody,
                              style::kCoin);
        t.getComponent<Label>()->bold = true;
        p.total = t.getComponent<Label>();
    }
    p.refresh();
    return p;
}

}  // namespace ts
