/*
 * Moves the open level list's scrollbar to match the stored level count. onEnable notes the count
 * for the current mode and asks for scrollBar after a delay; scrollBar then looks at the mode
 * again, as another panel may have been opened meanwhile, and moves that mode's bar alone.
 */
#include "menu/horizontal_view_controller.h"

#include "menu/menu_manager.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {

namespace {

const std::string& activeMode() {
    static const std::string kNone;
    MenuManager* m = MenuManager::instance.get();
    return m != nullptr ? m->currentActiveMode : kNone;
}

// The city list moves in six fixed steps of five levels.
bool cityPosition(int open, float& value) {
    struct Step {
        int from, to;
        float value;
    };
    static constexpr Step kSteps[] = {{0, 5, 0.012f},   {6, 10, 0.177f},  {11, 15, 0.353f},
                                      {16, 20, 0.529f}, {21, 25, 0.711f}, {26, 30, 0.906f}};
    // An open count of 12 lies in 11 to 15 and gives 0.353; a count outside 0 to 30 gives false,
    // and scrollBar then leaves the bar where it is.
    for (const Step& s : kSteps)
        if (open >= s.from && open <= s.to) {
            value = s.value;
            return true;
        }
    return false;
}

}  // namespace

std::span<const Operation> HorizontalViewController::operations() const {
    static const Operation ops[] = {TS_OP(HorizontalViewController, scrollBar)};
    return ops;
}

void HorizontalViewController::onEnable() {
    PrefStore& p = prefs();
    levelno = activeMode() == "cityPanel" ? p.getInt(keys::kCityCompLevels)
                                          : p.getInt(keys::kModernCompLevels);
    invoke("scrollBar", kScrollDelay);
}

void HorizontalViewController::scrollBar() {
    PrefStore& p = prefs();
    const std::string& mode = activeMode();
    if (mode == "cityPanel") {
        float v = 0;
        if (Scrollbar* s = cityPanelSlider.get())
            if (cityPosition(p.getInt(keys::kCityCompLevels), v)) s->setValue(v);
    } else if (mode == "modernPanel") {
        // Below 3 the list stays at its start; from there each level adds 0.033, so 10 levels give
        // 0.33.
        if (Scrollbar* s = modernPanelSlider.get())
            s->setValue(p.getInt(keys::kModernCompLevels) >= 3
                            ? static_cast<float>(levelno) * 0.033f
                            : 0.0f);
    }
}

}  // namespace ts
