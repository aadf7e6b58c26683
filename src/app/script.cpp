/*
 * Turns script text into a list of actions in time order. Each line loses its comment, is split
 * into words, checked by the rules of its verb and appended. The first bad line ends the parse
 * with an error, and the sort at the end lets lines be written in any order.
 */
#include "app/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/engine/from_chars.h"

namespace ts {
namespace {

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The whole word must be one finite number: "1.5s" leaves p short of the end and is refused, and
// so are infinities and NaN.
bool number(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = ts::fromChars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

}  // namespace

ScriptParse parseScript(const std::string& text) {
    ScriptParse r;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Drops the actions gathered so far, so a caller never gets half a script. n is captured by
    // reference, so the message names the line being read.
    auto fail = [&](const std::string& why) {
        r.error = std::to_string(n) + ": " + why;
        r.actions.clear();
        return r;
    };
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number matches what a text editor shows.
        ++n;
        // Cut before the split, so "2 quit # end" leaves two words and passes the exact word count
        // below.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        auto w = words(line);
        if (w.empty()) continue;
        ScriptAction a;
        a.line = n;
        if (!number(w[0], a.at) || a.at < 0) return fail("a line starts with its time in seconds");
        if (w.size() < 2) return fail("an action follows the time");
        const std::string& verb = w[1];
        if (verb == "click") {
            if (w.size() != 3) return fail("click takes one button name");
            a.kind = ScriptAction::Kind::Click;
            a.name = w[2];
        } else if (verb == "key") {
            if (w.size() != 4 || (w[2] != "down" && w[2] != "up"))
                return fail("key takes down or up and a key name");
            a.kind = w[2] == "down" ? ScriptAction::Kind::KeyDown : ScriptAction::Kind::KeyUp;
            a.name = w[3];
        } else if (verb == "pointer") {
            if (w.size() != 5) return fail("pointer takes down, move or up and X Y");
            if (w[2] == "down")
                a.kind = ScriptAction::Kind::PointerDown;
            else if (w[2] == "move")
                a.kind = ScriptAction::Kind::PointerMove;
            else if (w[2] == "up")
                a.kind = ScriptAction::Kind::PointerUp;
            else
                return fail("pointer takes down, move or up");
            double x = 0, y = 0;
            if (!number(w[3], x) || !number(w[4], y)) return fail("pointer X and Y are numbers");
            a.x = static_cast<float>(x);
            a.y = static_cast<float>(y);
        } else if (verb == "network") {
            if (w.size() != 3 || (w[2] != "on" && w[2] != "off"))
                return fail("network takes on or off");
            a.kind = w[2] == "on" ? ScriptAction::Kind::NetworkOn : ScriptAction::Kind::NetworkOff;
        } else if (verb == "quit") {
            if (w.size() != 2) return fail("quit takes nothing more");
            a.kind = ScriptAction::Kind::Quit;
        } else {
            return fail("unknown action \"" + verb + "\"");
        }
        r.actions.push_back(std::move(a));
    }
    // Lines with the same time keep their file order: a key down written before its key up at 1.5
    // stays ahead of it.
    std::stable_sort(r.actions.begin(), r.actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.at < b.at; });
    return r;
}

}  // namespace ts
