#pragma once
// The paint swatches of the garage, in swatch order: "car1color" to "car4color" hold a
// position in this list, so the level scene paints the driven car from the same list.

#include <array>

#include "platform/engine/math.h"

namespace ts {

inline const std::array<Color, 8> kPaintPalette = {
    Color::rgb(0xE63946),  // racing red
    Color::rgb(0x2F80ED),  // bright blue
    Color::rgb(0x27AE60),  // green
    Color::rgb(0xFFC93C),  // sun yellow
    Color::rgb(0xF2994A),  // orange
    Color::rgb(0x9B51E0),  // violet
    Color::rgb(0xF5F6FA),  // pearl white
    Color::rgb(0x2B2D42),  // graphite
};

}  // namespace ts
