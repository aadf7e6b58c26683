#pragma once
// Indexes read from the preference store can be anything an old or hand-edited store holds.
// The level scene brings them inside its lists instead of reading past their ends.

#include <cstddef>
#include <string_view>

namespace ts {

// `value` brought inside 0..count-1 (the nearest end), with one error line naming the key when
// it was outside. With an empty list there is nothing to clamp to and `value` comes back.
int clampStoredIndex(std::string_view key, int value, std::size_t count);

}  // namespace ts
