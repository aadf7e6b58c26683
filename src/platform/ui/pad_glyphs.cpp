/*
 * Turns the name of a controller input, such as "pad a", into words or a drawn glyph that suits
 * the player's pad family. Labels and drawing both ask first whether the name is a face button,
 * whose place depends on the family, and then go through the other names, taking short texts from
 * one table per family. PadGlyphs puts several glyphs in a row: its update picks the family from
 * the settings or the connected pad, and its draw uses what was picked, so update has to run first
 * for a change to show. Measuring and drawing share the same width-to-height ratios, which keeps
 * the row as wide as was reported.
 */
#include "platform/ui/pad_glyphs.h"

#include <cctype>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"

namespace ts {
namespace {

// The order is relied on: the values index the PlayStation and generic label tables and the dot
// positions of the generic glyph.
enum class Face { South, East, West, North };

// Where a face button sits. SDL names the Switch's buttons by their labels, so its A is on the
// right and its B at the bottom; every other family has A at the bottom.
bool faceOf(std::string_view input, PadFamily f, Face& out) {
    // Only the Nintendo family swaps places, A with B and X with Y: "pad a" is East there and
    // South elsewhere. For a name that is not a face button the result is false and `out` is left
    // as it was.
    const bool n = f == PadFamily::Nintendo;
    if (input == "pad a")
        out = n ? Face::East : Face::South;
    else if (input == "pad b")
        out = n ? Face::South : Face::East;
    else if (input == "pad x")
        out = n ? Face::North : Face::West;
    else if (input == "pad y")
        out = n ? Face::West : Face::North;
    else
        return false;
    return true;
}

struct Names {
    const char* lb;
    const char* rb;
    const char* lt;
    const char* rt;
    const char* ls;
    const char* rs;
    const char* back;
    const char* start;
    const char* guide;
};
const Names& namesOf(PadFamily f) {
    // The entries are matched to the fields by position alone. The tables are static, so the
    // returned reference stays valid.
    static const Names generic{"LB", "RB", "LT", "RT", "LS", "RS", "Back", "Start", "Guide"};
    static const Names xbox{"LB", "RB", "LT", "RT", "LS", "RS", "View", "Menu", "Xbox"};
    static const Names ps{"L1", "R1", "L2", "R2", "L3", "R3", "Share", "Options", "PS"};
    static const Names nin{"L", "R", "ZL", "ZR", "LS", "RS", "\xE2\x88\x92", "+", "Home"};
    switch (f) {
        case PadFamily::Xbox:
            return xbox;
        case PadFamily::PlayStation:
            return ps;
        case PadFamily::Nintendo:
            return nin;
        default:
            return generic;
    }
}

Color withAlpha(Color c, float a) {
    // Scales the alpha rather than replacing it, so a colour that is already translucent stays so
    // when the glyph fades.
    c.a *= a;
    return c;
}

const Color kBody = Color::rgb(0x2B3448);   // the glyph's dark body
const Color kMark = Color::rgb(0xFFFFFF);   // its light mark
const Color kMuted = Color::rgb(0x7B859B);  // the parts not meant

void text(UiPainter& p, const std::string& s, const Rect& r, float size, Color c) {
    TextRun run;
    run.text = s;
    run.bold = true;
    run.color = c;
    run.size = size;
    p.text({run}, r, {TextAlign::Center, false, true, false});
}

// Xbox-style colours of A, B, X, Y; PlayStation-style colours of its four symbols.
Color faceColour(PadFamily f, Face face) {
    if (f == PadFamily::Xbox) {
        switch (face) {
            case Face::South:
                return Color::rgb(0x3BAA3B);
            case Face::East:
                return Color::rgb(0xD8403A);
            case Face::West:
                return Color::rgb(0x2E72D2);
            case Face::North:
                return Color::rgb(0xE8B818);
        }
    }
    // Every family but Xbox ends up here, though drawFace asks for these colours only for
    // PlayStation; its Nintendo and generic glyphs use the plain light mark.
    switch (face) {
        case Face::South:
            return Color::rgb(0x7CB2E8);  // cross
        case Face::East:
            return Color::rgb(0xFF6B6B);  // circle
        case Face::West:
            return Color::rgb(0xF49AC9);  // square
        case Face::North:
            return Color::rgb(0x4FD1A5);  // triangle
    }
    return kMark;
}

void drawFace(UiPainter& p, std::string_view input, PadFamily f, Face face, Vec2 c, float R,
              float a) {
    switch (f) {
        case PadFamily::Xbox: {
            p.circle(c, R, withAlpha(faceColour(f, face), a));
            // The letter is the last character of the name, "pad y" giving "Y". The name cannot be
            // empty here, because faceOf has already matched it.
            const std::string letter(1, static_cast<char>(std::toupper(input.back())));
            // The north button's yellow is too light for white text, so its letter is dark.
            const Color ink = face == Face::North ? Color::rgb(0x1F2A44) : kMark;
            text(p, letter, {c.x - R, c.y - R, 2 * R, 2 * R}, R * 1.3f, withAlpha(ink, a));
            break;
        }
        case PadFamily::PlayStation: {
            p.circle(c, R, withAlpha(kBody, a));
            const Color k = withAlpha(faceColour(f, face), a);
            const float s = R * 0.5f, w = R * 0.16f;
            switch (face) {
                case Face::South:
                    p.capsule(c + Vec2(-s, -s), c + Vec2(s, s), w, k);
                    p.capsule(c + Vec2(-s, s), c + Vec2(s, -s), w, k);
                    break;
                case Face::East:
                    p.ring(c, s * 1.1f, w, k);
                    break;
                case Face::West:
                    p.roundRect({c.x - s, c.y - s, 2 * s, 2 * s}, w * 0.5f, k, k, w);
                    break;
                case Face::North: {
                    // The triangle reaches further up than down, which balances its heavy base.
                    // With R = 20, s is 10: the top is 11 above the centre, the base 8 below it
                    // and 22 wide.
                    const Vec2 t = c + Vec2(0, -s * 1.1f), l = c + Vec2(-s * 1.1f, s * 0.8f),
                               r = c + Vec2(s * 1.1f, s * 0.8f);
                    p.capsule(t, l, w, k);
                    p.capsule(l, r, w, k);
                    p.capsule(r, t, w, k);
                    break;
                }
            }
            break;
        }
        case PadFamily::Nintendo: {
            p.circle(c, R, withAlpha(kBody, a));
            const std::string letter(1, static_cast<char>(std::toupper(input.back())));
            text(p, letter, {c.x - R, c.y - R, 2 * R, 2 * R}, R * 1.3f, withAlpha(kMark, a));
            break;
        }
        case PadFamily::Generic: {
            // Four dots in a diamond; the one meant is large and light.
            p.circle(c, R, withAlpha(kBody, a));
            const float d = R * 0.5f;
            // Indexed by Face, so the order must match the enum; y grows downwards, which puts
            // south at +d.
            const Vec2 at[4] = {{0, d}, {d, 0}, {-d, 0}, {0, -d}};  // south, east, west, north
            for (int i = 0; i < 4; ++i) {
                const bool meant = i == static_cast<int>(face);
                p.circle(c + at[i], meant ? R * 0.3f : R * 0.17f,
                         withAlpha(meant ? kMark : kMuted, a));
            }
            break;
        }
    }
}

float aspectOf(std::string_view input) {
    // Width of a glyph as a multiple of its height. PadGlyphs::widthOf and PadGlyphs::draw both
    // rely on it; names not listed, the sticks and D-pad among them, are square.
    if (input == "pad lb" || input == "pad rb" || input == "pad back" || input == "pad start" ||
        input == "pad guide")
        return 1.5f;
    if (input == "pad lt" || input == "pad rt") return 1.2f;
    return 1.0f;
}

}  // namespace

std::string_view padFamilyName(PadFamily family) {
    // glyphFamily compares these words with the "controllerGlyphs" setting, so they must stay
    // equal to its choices.
    switch (family) {
        case PadFamily::Xbox:
            return "xbox";
        case PadFamily::PlayStation:
            return "playstation";
        case PadFamily::Nintendo:
            return "nintendo";
        default:
            return "generic";
    }
}

std::string padInputLabel(std::string_view input, PadFamily f) {
    Face face{};
    // Face buttons come first because their label depends on place or letter: "pad a" reads
    // "Cross" on PlayStation, "Bottom" on a generic pad and "A" on the other two. A name known to
    // neither this step nor the list below is returned unchanged.
    if (faceOf(input, f, face)) {
        if (f == PadFamily::PlayStation) {
            static const char* ps[] = {"Cross", "Circle", "Square", "Triangle"};
            return ps[static_cast<int>(face)];
        }
        if (f == PadFamily::Generic) {
            static const char* gen[] = {"Bottom", "Right", "Left", "Top"};
            return gen[static_cast<int>(face)];
        }
        return std::string(1, static_cast<char>(std::toupper(input.back())));
    }
    const Names& n = namesOf(f);
    if (input == "pad lb") return n.lb;
    if (input == "pad rb") return n.rb;
    if (input == "pad lt") return n.lt;
    if (input == "pad rt") return n.rt;
    if (input == "pad lstick") return n.ls;
    if (input == "pad rstick") return n.rs;
    if (input == "pad back") return n.back;
    if (input == "pad start") return n.start;
    if (input == "pad guide") return n.guide;
    if (input == "pad up") return "D-pad up";
    if (input == "pad down") return "D-pad down";
    if (input == "pad left") return "D-pad left";
    if (input == "pad right") return "D-pad right";
    if (input == "left stick") return "Left stick";
    return std::string(input);
}

std::string padInputsLabel(const std::vector<std::string>& inputs, PadFamily family) {
    std::string out;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The separator goes in front of each label but the first, and the last one gets "or":
        // three inputs read "A, B or X", two read "A or B". An empty list gives an empty string.
        if (i > 0) out += i + 1 == inputs.size() ? " or " : ", ";
        out += padInputLabel(inputs[i], family);
    }
    return out;
}

PadFamily glyphFamily(const Input* input, const GameSettings* settings) {
    // The player's choice wins over the connected pad. A choice that names no family falls through
    // to the pad, and without a connected pad the result is Generic. Either pointer may be null.
    if (settings != nullptr) {
        const std::string chosen = settings->choice("controllerGlyphs");
        for (PadFamily f :
             {PadFamily::Generic, PadFamily::Xbox, PadFamily::PlayStation, PadFamily::Nintendo})
            if (chosen == padFamilyName(f)) return f;
    }
    if (input != nullptr && input->padConnected()) return input->padFamily();
    return PadFamily::Generic;
}

void drawPadGlyph(UiPainter& p, std::string_view input, PadFamily f, const Rect& box, float a) {
    const float h = box.h;
    // The width follows the glyph's ratio but is capped by the box, and the glyph is centred
    // across it. "pad lb" in a box 50 wide and 40 high would want 60 and gets 50.
    const float w = std::min(box.w, h * aspectOf(input));
    const Rect r{box.center().x - w * 0.5f, box.y, w, h};
    const Vec2 c = r.center();
    const float R = h * 0.46f;
    Face face{};
    if (faceOf(input, f, face)) {
        drawFace(p, input, f, face, c, R, a);
        return;
    }
    const Names& n = namesOf(f);
    const Color body = withAlpha(kBody, a), mark = withAlpha(kMark, a);
    if (input == "pad up" || input == "pad down" || input == "pad left" || input == "pad right") {
        // A cross with the meant arm light.
        const float arm = R * 0.95f, wide = R * 0.62f;
        p.fill({c.x - wide * 0.5f, c.y - arm, wide, 2 * arm}, wide * 0.2f, body);
        p.fill({c.x - arm, c.y - wide * 0.5f, 2 * arm, wide}, wide * 0.2f, body);
        Vec2 dir{0, 0};
        if (input == "pad up") dir = {0, -1};
        if (input == "pad down") dir = {0, 1};
        if (input == "pad left") dir = {-1, 0};
        if (input == "pad right") dir = {1, 0};
        const Vec2 tip = c + dir * (arm * 0.78f), base = c + dir * (arm * 0.3f);
        // The direction turned by a quarter, used to spread the arrowhead's base to both sides of
        // the arm.
        const Vec2 side{dir.y, -dir.x};
        p.triangle(tip, base + side * (wide * 0.32f), base - side * (wide * 0.32f), mark);
        return;
    }
    if (input == "left stick" || input == "pad lstick" || input == "pad rstick") {
        p.circle(c, R, body);
        p.ring(c, R * 0.62f, R * 0.12f, withAlpha(kMuted, a));
        const std::string s = input == "pad rstick" ? n.rs : input == "pad lstick" ? n.ls : "L";
        text(p, s, {c.x - R, c.y - R, 2 * R, 2 * R}, R * 0.8f, mark);
        if (input == "left stick")  // steering: arrows left and right
            for (float side : {-1.0f, 1.0f}) {
                // The tips lie just outside the disc, at 1.02 R, and the bases inside it but clear
                // of the ring at 0.62 R.
                const Vec2 tip = c + Vec2(side * R * 1.02f, 0);
                const Vec2 base = c + Vec2(side * R * 0.78f, 0);
                p.triangle(tip, base + Vec2(0, R * 0.2f), base - Vec2(0, R * 0.2f), mark);
            }
        return;
    }
    std::string label;
    float radius = h * 0.2f;
    if (input == "pad lb" || input == "pad rb") {
        label = input == "pad lb" ? n.lb : n.rb;
        // Shoulders: a low bar, rounded on the outer top corner.
        const Rect bar{r.x, r.y + h * 0.2f, r.w, h * 0.6f};
        p.fill(bar, h * 0.25f, body);
        text(p, label, bar, h * 0.4f, mark);
        return;
    }
    if (input == "pad lt" || input == "pad rt") {
        label = input == "pad lt" ? n.lt : n.rt;
        radius = h * 0.38f;  // triggers: tall, round on top
        p.fill(r.inset(h * 0.04f), radius, body);
        // Squares off the lower part: this second shape ends at the same 0.96 h as the first but
        // has a much smaller corner radius, so only the top stays round.
        p.fill({r.x + h * 0.04f, r.y + h * 0.6f, r.w - h * 0.08f, h * 0.36f}, h * 0.08f, body);
        text(p, label, r, h * 0.4f, mark);
        return;
    }
    if (input == "pad back")
        label = n.back;
    else if (input == "pad start")
        label = n.start;
    else if (input == "pad guide")
        label = n.guide;
    else
        label = std::string(input);
    // The corner radius of 0.32 h is half the pill's height of 0.64 h, which makes its ends half
    // circles. Unknown names land here too, with the name itself as text.
    const Rect pill{r.x, r.y + h * 0.18f, r.w, h * 0.64f};
    p.fill(pill, h * 0.32f, body);
    text(p, label, pill.inset(h * 0.06f), h * 0.32f, mark);
}

float PadGlyphs::widthOf(const std::vector<std::string>& inputs, float h) {
    float w = 0;
    // The gap of 0.15 h goes between glyphs only, so two face buttons at height 40 take 40 + 6 +
    // 40 = 86. An empty list has width 0.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        w += h * aspectOf(inputs[i]) + (i > 0 ? h * 0.15f : 0.0f);
    return w;
}

void PadGlyphs::update() {
    // A fixed family is kept as set, whatever the settings or the pad say.
    if (fixedFamily) return;
    Engine& e = engine();
    family = glyphFamily(e.service<Input>(), e.service<GameSettings>());
}

void PadGlyphs::draw(UiPainter& p, const Rect& r, const Color& tint) const {
    float x = r.x;
    for (const std::string& in : inputs) {
        const float w = r.h * aspectOf(in);
        // Only the alpha of the tint and of the widget's colour is used; the glyphs keep their own
        // colours. The row starts at the left edge and takes its size from the height, so the
        // rectangle's width does not limit it.
        drawPadGlyph(p, in, family, {x, r.y, w, r.h}, tint.a * color.a);
        x += w + r.h * 0.15f;
    }
}

}  // namespace ts
