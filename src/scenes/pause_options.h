#pragma once
// The option screens from the level's pause panel: a gear on the pause card opens a small card
// with the Display, Driving and Accessibility buttons; each screen's back button (and Escape or
// pad B) leads back to that card, and its back to the pause panel, the level paused all along.

#include "platform/engine/object.h"

namespace ts {

// Builds the gear on `pauseCard` and, hidden under `canvas`, the "pauseOptionsPanel" card and
// the three option screens.
void addPauseOptions(GameObject& canvas, GameObject& pausePanel, GameObject& pauseCard);

// Escape and pad B: steps back one screen when an option screen or the card is open under
// `canvas` (true), else does nothing (false).
bool pauseOptionsBack(GameObject& canvas);

}  // namespace ts
