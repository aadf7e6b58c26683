/*
 * Limits a stored list position to the list's two ends: with count 5, a stored 7 becomes 4 and a
 * stored -2 becomes 0.
 */
#include "gameplay/stored_index.h"

#include "platform/engine/log.h"

namespace ts {

int clampStoredIndex(std::string_view key, int value, std::size_t count) {
    if (count == 0) return value;
    const int last = static_cast<int>(count) - 1;
    if (value >= 0 && value <= last) return value;
    const int clamped = value < 0 ? 0 : last;
    log::error("Stored \"{}\" is {}, outside 0 to {}; using {}", key, value, last, clamped);
    return clamped;
}

}  // namespace ts
