// Escape and pad B in the level.

#include "gameplay/game_manager.h"

namespace ts {

namespace {
bool open(const Handle<GameObject>& h) {
    return h && h->activeInHierarchy();
}
}  // namespace

void GameManager::backPressed() {
    // Leaving already: the countdown runs its course.
    if (open(loadingpanel)) return;
    // Notices over a panel close first, as their own buttons do.
    if (open(noInternetPanel)) return noInternetExit();
    if (open(noads)) {
        noads->setActive(false);
        return;
    }
    if (open(adsFreeForDayPanel)) return adsFreeForDayClose();
    if (open(adsControlPanel)) return adsControlExit();
    if (open(pausePanel)) return activePanel("resume");
    // The outcome panels' way back is home.
    if (open(completePanel) || open(failPanel)) return activePanel("home");
    // Between the finish and its panel the driving controls are gone: nothing to pause.
    if (!open(rccDashboard)) return;
    activePanel("pausePanel");
}

}  // namespace ts
