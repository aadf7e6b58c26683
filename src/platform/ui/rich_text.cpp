/*
 * Turns marked-up text into styled runs in three passes. The first splits the string at angle
 * brackets into literal and tag tokens, the second pairs closing tags with open ones through a
 * stack of token indices, and the third walks the tokens with a stack of styles and emits the
 * runs. Each tag token keeps its source spelling, so one that finds no partner can still be
 * printed as written.
 */
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "platform/engine/from_chars.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

enum class TagType { B, Color, Size };

// Color is meaningful only on an Open token of type Color, and size only on one of type Size. Both
// tags of a pair have matched set; a tag without it is printed from its text.
struct Token {
    enum Kind { Text, Open, Close } kind = Text;
    TagType type = TagType::B;
    std::string text;  // the literal text (for an unmatched tag: the tag as written)
    Color color;
    float size = 0;
    bool matched = false;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseColor(std::string_view v, Color& out) {
    // One pair of equal quotes is dropped; the length check keeps a lone quote from counting as
    // both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        v.remove_prefix(1);
        int d[8];
        // The bound is tested before the write, so a ninth digit fails instead of running past d.
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i >= 8 || (d[i] = hexDigit(v[i])) < 0) return false;
        auto byte = [&](int hi, int lo) { return (d[hi] * 16 + d[lo]) / 255.0f; };
        // Repeats a single hex digit, since 17 * d equals d * 16 + d: 8 becomes 136 (0x88) and F
        // becomes 255.
        auto nib = [&](int i) { return d[i] * 17 / 255.0f; };
        switch (v.size()) {
            case 3:
                out = {nib(0), nib(1), nib(2), 1};
                return true;
            case 4:
                out = {nib(0), nib(1), nib(2), nib(3)};
                return true;
            case 6:
                out = {byte(0, 1), byte(2, 3), byte(4, 5), 1};
                return true;
            case 8:
                out = {byte(0, 1), byte(2, 3), byte(4, 5), byte(6, 7)};
                return true;
            default:
                return false;
        }
    }
    static const std::pair<std::string_view, int> names[] = {
        {"aqua", 0x00FFFF},    {"black", 0x000000},     {"blue", 0x0000FF},
        {"brown", 0xA52A2A},   {"cyan", 0x00FFFF},      {"darkblue", 0x0000A0},
        {"fuchsia", 0xFF00FF}, {"green", 0x008000},     {"grey", 0x808080},
        {"gray", 0x808080},    {"lightblue", 0xADD8E6}, {"lime", 0x00FF00},
        {"magenta", 0xFF00FF}, {"maroon", 0x800000},    {"navy", 0x000080},
        {"olive", 0x808000},   {"orange", 0xFFA500},    {"purple", 0x800080},
        {"red", 0xFF0000},     {"silver", 0xC0C0C0},    {"teal", 0x008080},
        {"white", 0xFFFFFF},   {"yellow", 0xFFFF00},
    };
    // Names match exactly, so "Red" is rejected and its tag stays text.
    for (const auto& [n, hex] : names)
        if (v == n) {
            out = Color::rgb(hex);
            return true;
        }
    return false;
}

bool parseSize(std::string_view v, float& out) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.empty()) return false;
    double d = 0;
    auto [p, ec] = ts::fromChars(v.data(), v.data() + v.size(), d);
    // The number must use up the whole value, so "12px" fails. Writing !(d > 0) rejects NaN along
    // with zero and negatives; 1000 itself is allowed.
    if (ec != std::errc() || p != v.data() + v.size() || !(d > 0) || d > 1000) return false;
    out = static_cast<float>(d);
    return true;
}

// A tag between '<' and '>' (exclusive), or nothing when it is not one we know.
bool parseTag(std::string_view body, Token& t) {
    if (!body.empty() && body[0] == '/') {
        body.remove_prefix(1);
        t.kind = Token::Close;
        if (body == "b")
            t.type = TagType::B;
        else if (body == "color")
            t.type = TagType::Color;
        else if (body == "size")
            t.type = TagType::Size;
        else
            return false;
        return true;
    }
    // On failure the token may be half filled in; the caller then drops it and keeps the tag as
    // text.
    t.kind = Token::Open;
    if (body == "b") {
        t.type = TagType::B;
        return true;
    }
    if (body.starts_with("color=")) {
        t.type = TagType::Color;
        return parseColor(body.substr(6), t.color);
    }
    if (body.starts_with("size=")) {
        t.type = TagType::Size;
        return parseSize(body.substr(5), t.size);
    }
    return false;
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, const TextRun& base) {
    std::vector<Token> tokens;
    auto literal = [&](std::string_view s) {
        if (s.empty()) return;
        if (!tokens.empty() && tokens.back().kind == Token::Text)
            tokens.back().text += s;
        else
            tokens.push_back({Token::Text, TagType::B, std::string(s)});
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            literal(text.substr(i));
            break;
        }
        literal(text.substr(i, lt - i));
        const std::size_t gt = text.find('>', lt + 1);
        const std::size_t nextLt = text.find('<', lt + 1);
        // In "1 < 2 <b>x</b>" another '<' comes before the first '>', so just the one character
        // becomes text and scanning resumes right behind it, which lets the real <b> be found.
        if (gt == std::string_view::npos || (nextLt != std::string_view::npos && nextLt < gt)) {
            literal(text.substr(lt, 1));  // a stray '<'
            i = lt + 1;
            continue;
        }
        Token t;
        const std::string_view whole = text.substr(lt, gt - lt + 1);
        if (parseTag(text.substr(lt + 1, gt - lt - 1), t)) {
            t.text = std::string(whole);
            tokens.push_back(std::move(t));
        } else {
            literal(whole);
        }
        i = gt + 1;
    }

    // Pair each closing tag with the innermost open tag; the rest stay as written.
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        Token& t = tokens[k];
        if (t.kind == Token::Open) {
            open.push_back(k);
        } else if (t.kind == Token::Close) {
            // Only the top of the stack is compared. In "<b><color=red>x</b></color>" the </b>
            // meets the color tag and stays text, </color> then matches, and <b> is left
            // unmatched: the result is a plain "<b>" followed by a red "x</b>".
            if (!open.empty() && tokens[open.back()].type == t.type) {
                tokens[open.back()].matched = true;
                t.matched = true;
                open.pop_back();
            }
        }
    }

    std::vector<TextRun> runs;
    // The bottom entry is the base style and is never popped, because only matched pairs push and
    // pop.
    std::vector<TextRun> styles{base};
    styles.back().text.clear();
    auto emit = [&](const std::string& s) {
        if (s.empty()) return;
        const TextRun& st = styles.back();
        // Compared with the last run, not the last tag, so "<b>a</b><b>b</b>" gives a single bold
        // run "ab".
        if (!runs.empty() && runs.back().bold == st.bold && runs.back().color == st.color &&
            runs.back().size == st.size) {
            runs.back().text += s;
        } else {
            TextRun r = st;
            r.text = s;
            runs.push_back(std::move(r));
        }
    };
    for (const Token& t : tokens) {
        if (t.kind == Token::Text || !t.matched) {
            emit(t.text);
        } else if (t.kind == Token::Open) {
            // Starts from the enclosing style, so nested tags add up and an inner color or size
            // overrides the outer one until its closing tag.
            TextRun st = styles.back();
            if (t.type == TagType::B)
                st.bold = true;
            else if (t.type == TagType::Color)
                st.color = t.color;
            else
                st.size = t.size;
            styles.push_back(std::move(st));
        } else {
            styles.pop_back();
        }
    }
    return runs;
}

}  // namespace ts
