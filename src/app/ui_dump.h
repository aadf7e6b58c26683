#pragma once
// --dump-ui: what is on the screen at the end of a run, for automation and layout tests.

#include <string>

namespace ts {

class Engine;

// JSON lines: first {"ui":"window","w":…,"h":…}; then one {"ui":"control","name":…,"x":…,
// "y":…,"w":…,"h":…,"enabled":…} per shown control of the game (the ads' own buttons are not
// listed), in draw order; then one {"ui":"ad","kind":"banner"|"medium-rect"|"full-screen",
// "x":…,"y":…,"w":…,"h":…} per ad on screen. Rectangles in screen pixels, origin top left.
std::string dumpUiJsonLines(Engine& engine);

}  // namespace ts
