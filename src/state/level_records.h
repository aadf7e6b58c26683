#pragma once
// The best stars and time of each level in each mode, as the saved game keeps them: written
// by the level's parking score, read by the menu's level lists.

#include <optional>
#include <string>
#include <string_view>

namespace ts {

// Keeps `stars` and `seconds` as the best of `mode`'s level `levelNumber` (1-based) when they
// beat what is saved. A mode other than "city" or "modern" keeps nothing.
void saveBest(std::string_view mode, int levelNumber, int stars, float seconds);
int bestStars(std::string_view mode, int levelNumber);
std::optional<float> bestTime(std::string_view mode, int levelNumber);

// "1:05.3"
std::string formatLapTime(float seconds);

}  // namespace ts
