/*
 * Reads and writes level records in the preference store under keys built from mode and level
 * number, turning an unknown mode away before the store is touched and checking stored values
 * again on the way out.
 */
#include "state/level_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {
namespace {

bool knownMode(std::string_view mode) {
    return mode == keys::kModeCity || mode == keys::kModeModern;
}

}  // namespace

void saveBest(std::string_view mode, int levelNumber, int stars, float seconds) {
    if (!knownMode(mode)) return;
    PrefStore& store = prefs();
    if (stars > store.getInt(keys::bestStars(mode, levelNumber)))
        store.setInt(keys::bestStars(mode, levelNumber), stars);
    const std::string timeKey = keys::bestTime(mode, levelNumber);
    // The key test lets a first time in, since an absent key has no time to beat.
    if (seconds > 0 && (!store.hasKey(timeKey) || seconds < store.getFloat(timeKey)))
        store.setFloat(timeKey, seconds);
}

int bestStars(std::string_view mode, int levelNumber) {
    if (!knownMode(mode)) return 0;
    return std::clamp(prefs().getInt(keys::bestStars(mode, levelNumber)), 0, 3);
}

std::optional<float> bestTime(std::string_view mode, int levelNumber) {
    if (!knownMode(mode)) return std::nullopt;
    const std::string key = keys::bestTime(mode, levelNumber);
    const float t = prefs().getFloat(key);
    // Written as a negation so that a stored NaN is refused along with zero and negative times.
    if (!prefs().hasKey(key) || !(t > 0)) return std::nullopt;
    return t;
}

std::string formatLapTime(float seconds) {
    // Rounding comes before the split so that it carries: 59.96 becomes 600 tenths and prints as
    // 1:00.0.
    const int tenths = static_cast<int>(std::lround(std::max(0.0f, seconds) * 10));
    return fmt::format("{}:{:02d}.{}", tenths / 600, tenths / 10 % 60, tenths % 10);
}

}  // namespace ts
