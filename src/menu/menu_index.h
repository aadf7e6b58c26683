#pragma once
// Stored numbers that the menu uses as list positions (the shown car, the store's vehicle, a
// paint swatch, a body version) come from the preference store or the scene and may not fit
// the list a scene provides. They are brought inside it with one error line instead.

#include <cstddef>
#include <string_view>

namespace ts {

// `value` inside 0..count-1; one error line naming `what` when it was outside. -1 (and the
// line) for an empty list.
int clampMenuIndex(std::string_view what, int value, std::size_t count);

}  // namespace ts
