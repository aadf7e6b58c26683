#pragma once
// How wide every camera of the game sees at the least, across the window. On a landscape
// window the cameras' own fields of view already see wider; a portrait phone's window would
// otherwise show a slot of road a car's width across.

namespace ts {

inline constexpr float kGameMinHorizontalFov = 62.0f;  // degrees
// The showroom's subject is one car, close up: it may fill more of the width.
inline constexpr float kShowroomMinHorizontalFov = 48.0f;

}  // namespace ts
