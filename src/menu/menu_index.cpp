/*
 * Fits a wanted position into a list: with 4 entries, 6 becomes 3 and -2 becomes 0, while an empty
 * list gives -1, which callers test before indexing.
 */
#include "menu/menu_index.h"

#include "platform/engine/log.h"

namespace ts {

int clampMenuIndex(std::string_view what, int value, std::size_t count) {
    if (count == 0) {
        log::error("{} {} has no list to choose from", what, value);
        return -1;
    }
    const int last = static_cast<int>(count) - 1;
    if (value >= 0 && value <= last) return value;
    const int used = value < 0 ? 0 : last;
    log::error("{} {} is outside its list of {}; using {}", what, value, count, used);
    return used;
}

}  // namespace ts
