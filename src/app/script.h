#pragma once
// Timed actions replayed from a --script file, one a line:
//   AT click NAME | AT key down|up KEY | AT pointer down|move|up X Y | AT network on|off | AT quit
// AT is unscaled seconds since start; '#' starts a comment. A bad line is refused with its
// line number.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ts {

// Hours of recorded driving fit many times over; a larger file is refused, not read.
inline constexpr std::size_t kScriptMaxBytes = 4u << 20;

struct ScriptAction {
    enum class Kind {
        Click,
        KeyDown,
        KeyUp,
        PointerDown,
        PointerMove,
        PointerUp,
        NetworkOn,
        NetworkOff,
        Quit
    };
    double at = 0;
    Kind kind = Kind::Quit;
    std::string name;  // button object or key name
    float x = 0, y = 0;
    int line = 0;
};

struct ScriptParse {
    std::vector<ScriptAction> actions;  // sorted by time, stable for equal times
    std::string error;                  // "LINE: reason" for the first bad line
    bool ok() const { return error.empty(); }
};

ScriptParse parseScript(const std::string& text);

}  // namespace ts
