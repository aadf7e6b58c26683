// Icons drawn in code on a 100 × 100 grid, from rounded bars, discs, rings and triangles.

#include <cmath>

#include "platform/ui/ui.h"

namespace ts {

// The enum's numeric value is the index here, so the names must stand in the same order as the
// Icon entries; an entry added to only one of the two shifts the names after it. A value past the
// table gives "unknown", and so does a negative one, which the cast turns into a huge index.
std::string_view iconName(Icon icon) {
    static constexpr std::string_view names[] = {
        "none",       "lock",        "coin",     "pause",      "play",  "camera",
        "arrow-left", "arrow-right", "arrow-up", "arrow-down", "gear",  "star",
        "back",       "home",        "retry",    "close",      "check", "cart",
        "video",      "music",       "sound",    "trophy",     "car",   "steering-wheel",
        "gas-pedal",  "brake-pedal", "tilt",     "plus",       "hand",  "info",
        "share",      "no-ads",      "eye",      "zoom",       "paint"};
    const auto i = static_cast<std::size_t>(icon);
    return i < std::size(names) ? names[i] : "unknown";
}

namespace {

// Maps the 100-unit grid onto a box and hands each shape to the painter. One scale, taken from the
// box's width, serves both axes as well as radii and thicknesses, so discs stay round; a box that
// is not square gets an icon as tall as the box is wide, placed from its top left corner. In a box
// 50 wide at (200, 10) one unit is 0.5, and grid point (20, 46) lands at (210, 33). The painter is
// held by reference and must outlive the Pen.
struct Pen {
    UiPainter& p;
    Rect box;
    Color c;
    float u() const { return box.w / 100.0f; }
    Vec2 at(float x, float y) const { return {box.x + x * u(), box.y + y * u()}; }
    void bar(float x0, float y0, float x1, float y1, float w, Color col) const {
        p.capsule(at(x0, y0), at(x1, y1), w * u(), col);
    }
    void bar(float x0, float y0, float x1, float y1, float w) const { bar(x0, y0, x1, y1, w, c); }
    void disc(float x, float y, float r, Color col) const { p.circle(at(x, y), r * u(), col); }
    void disc(float x, float y, float r) const { disc(x, y, r, c); }
    void ring(float x, float y, float r, float w, Color col) const {
        p.ring(at(x, y), r * u(), w * u(), col);
    }
    void ring(float x, float y, float r, float w) const { ring(x, y, r, w, c); }
    void box_(float x, float y, float w, float h, float r, Color col) const {
        p.fill({box.x + x * u(), box.y + y * u(), w * u(), h * u()}, r * u(), col);
    }
    void box_(float x, float y, float w, float h, float r) const { box_(x, y, w, h, r, c); }
    void tri(float x0, float y0, float x1, float y1, float x2, float y2, Color col,
             int edges = 7) const {
        p.triangle(at(x0, y0), at(x1, y1), at(x2, y2), col, edges);
    }
    void tri(float x0, float y0, float x1, float y1, float x2, float y2) const {
        tri(x0, y0, x1, y1, x2, y2, c);
    }
    // A convex quad as two triangles with a hard shared diagonal (a to c).
    void quad(float ax, float ay, float bx, float by, float cx, float cy, float dx,
              float dy) const {
        // Bit i of the mask smooths the edge opposite corner i. The diagonal lies opposite the
        // second corner here, so bit 1 is off (0b101), and opposite the third corner in the next
        // call, so bit 2 is off (0b011). Smoothing it would leave a faint seam across the shape.
        // The corners must be given in order around the quad.
        tri(ax, ay, bx, by, cx, cy, c, 0b101);
        tri(ax, ay, cx, cy, dx, dy, c, 0b011);
    }
    // An arc of bars around (x, y), degrees clockwise from +x.
    void arc(float x, float y, float r, float a0, float a1, float w, int steps = 10) const {
        // Neighbouring bars share an end point, and their round ends close the joint. The lock's
        // shackle, 180 to 360 degrees in 10 steps, is made of 18-degree bars running from (31, 42)
        // over the top at (50, 23) to (69, 42). Wide arcs need more steps to look round.
        for (int i = 0; i < steps; ++i) {
            const float t0 = (a0 + (a1 - a0) * i / steps) * math::kDeg2Rad;
            const float t1 = (a0 + (a1 - a0) * (i + 1) / steps) * math::kDeg2Rad;
            bar(x + r * std::cos(t0), y + r * std::sin(t0), x + r * std::cos(t1),
                y + r * std::sin(t1), w);
        }
    }
    // Holes are not cut out: they are a dark, translucent colour painted over the shape, so they
    // must be drawn after it. Their alpha follows the icon's, which lets both fade together.
    Color hole() const { return {0.05f, 0.08f, 0.16f, c.a * 0.45f}; }
};

void star(const Pen& k, float cx, float cy, float ro, float ri, Color col) {
    Vec2 outer[5], inner[5];
    for (int i = 0; i < 5; ++i) {
        // The first tip points straight up, as y grows downwards, and the others follow every 72
        // degrees. Each inner corner sits 36 degrees after its tip, halfway to the next one.
        const float a = (-90.0f + 72.0f * i) * math::kDeg2Rad;
        const float b = a + 36.0f * math::kDeg2Rad;
        outer[i] = {cx + ro * std::cos(a), cy + ro * std::sin(a)};
        inner[i] = {cx + ri * std::cos(b), cy + ri * std::sin(b)};
    }
    // A fan from the centre; only the outer edges are smoothed, so no seams show inside.
    for (int i = 0; i < 5; ++i) {
        // Adding 4 modulo 5 steps back one corner without a negative index: tip 0 takes inner
        // corner 4, which lies 36 degrees before it. Each tip thus gets one triangle on either
        // side of its centre line.
        const Vec2 o = outer[i], in = inner[i], prev = inner[(i + 4) % 5];
        k.tri(cx, cy, prev.x, prev.y, o.x, o.y, col, 0b001);
        k.tri(cx, cy, o.x, o.y, in.x, in.y, col, 0b001);
    }
}

void arrow(const Pen& k, float dx, float dy) {
    // A full arrow pointing along (dx, dy).
    auto pt = [&](float along, float side) {
        // Turns the direction into a pair of axes, the second being the first rotated by a quarter
        // turn, so one set of numbers serves all four arrows. For (1, 0) the tip is (78, 50) and
        // the wings end at (52, 24) and (52, 76); for (0, -1) the tip is (50, 22). The direction
        // must have length 1, or the arrow changes size.
        return Vec2{50 + dx * along - dy * side, 50 + dy * along + dx * side};
    };
    const Vec2 tail = pt(-30, 0), tip = pt(28, 0), w1 = pt(2, -26), w2 = pt(2, 26);
    k.bar(tail.x, tail.y, tip.x, tip.y, 13);
    k.bar(tip.x, tip.y, w1.x, w1.y, 13);
    k.bar(tip.x, tip.y, w2.x, w2.y, 13);
}

}  // namespace

void drawIcon(UiPainter& p, Icon icon, const Rect& box, Color c) {
    const Pen k{p, box, c};
    // Shapes are painted in the order written, later ones over earlier ones, so the order within a
    // case matters. Icon::None and values without a case draw nothing.
    switch (icon) {
        case Icon::None:
            break;
        case Icon::Lock:
            k.arc(50, 42, 19, 180, 360, 10);
            k.bar(31, 42, 31, 50, 10);
            k.bar(69, 42, 69, 50, 10);
            k.box_(20, 46, 60, 42, 10);
            k.disc(50, 62, 7, k.hole());
            k.bar(50, 64, 50, 76, 6, k.hole());
            break;
        case Icon::Coin:
            // The face is smaller and sits 3 units higher than the disc behind it, so the rim
            // shows 7 units at the bottom but only 1 at the top, which gives the coin its
            // thickness.
            k.disc(50, 50, 46, style::shade(c, -0.22f));
            k.disc(50, 47, 42, c);
            k.ring(50, 47, 32, 4, style::shade(c, -0.18f));
            star(k, 50, 49, 21, 9, style::shade(c, -0.22f));
            break;
        case Icon::Pause:
            k.box_(25, 20, 18, 60, 6);
            k.box_(57, 20, 18, 60, 6);
            break;
        case Icon::Play:
            k.tri(32, 18, 32, 82, 82, 50);
            break;
        case Icon::Camera:
            k.box_(36, 20, 28, 16, 5);
            k.box_(10, 30, 80, 54, 12);
            k.disc(50, 57, 18, k.hole());
            k.disc(50, 57, 11);
            k.disc(77, 40, 4, k.hole());
            break;
        case Icon::ArrowLeft:
            arrow(k, -1, 0);
            break;
        case Icon::ArrowRight:
            arrow(k, 1, 0);
            break;
        case Icon::ArrowUp:
            arrow(k, 0, -1);
            break;
        case Icon::ArrowDown:
            arrow(k, 0, 1);
            break;
        case Icon::Gear:
            for (int i = 0; i < 8; ++i) {
                // The half step of 22.5 degrees puts gaps, not teeth, at the top, bottom and
                // sides. The teeth start at radius 28, inside the hub of radius 32, so that no gap
                // opens between them.
                const float a = (i * 45.0f + 22.5f) * math::kDeg2Rad;
                k.bar(50 + 28 * std::cos(a), 50 + 28 * std::sin(a), 50 + 38 * std::cos(a),
                      50 + 38 * std::sin(a), 16);
            }
            k.disc(50, 50, 32);
            k.disc(50, 50, 12, k.hole());
            break;
        case Icon::Star:
            // The centre is 4 units low because a star reaches less far down than up: this one
            // spans about 8 to 91 and so looks centred.
            star(k, 50, 54, 46, 19, c);
            break;
        case Icon::Back:
            k.bar(60, 20, 30, 50, 14);
            k.bar(30, 50, 60, 80, 14);
            break;
        case Icon::Home:
            k.tri(50, 12, 8, 50, 92, 50);
            k.box_(22, 44, 56, 42, 4);
            k.box_(42, 60, 16, 26, 3, k.hole());
            break;
        case Icon::Retry:
            // Leaves a 70-degree gap at the top; the arrowhead sits over the arc's start, near
            // (65, 26).
            k.arc(50, 52, 30, -60, 230, 12, 12);
            k.tri(68, 10, 84, 40, 54, 36);
            break;
        case Icon::Close:
            k.bar(26, 26, 74, 74, 14);
            k.bar(74, 26, 26, 74, 14);
            break;
        case Icon::Check:
            k.bar(20, 52, 40, 72, 14);
            k.bar(40, 72, 80, 30, 14);
            break;
        case Icon::Cart:
            k.bar(8, 22, 22, 22, 9);
            k.bar(22, 22, 32, 62, 9);
            k.quad(26, 32, 88, 32, 80, 60, 32, 60);
            k.bar(32, 64, 80, 64, 9);
            k.disc(38, 80, 8);
            k.disc(74, 80, 8);
            break;
        case Icon::Video:
            k.box_(8, 26, 60, 48, 12);
            k.tri(64, 50, 92, 28, 92, 72);
            k.tri(30, 38, 30, 62, 48, 50, k.hole());
            break;
        case Icon::Music:
            k.disc(32, 72, 13);
            k.disc(72, 64, 13);
            k.bar(41, 72, 41, 22, 9);
            k.bar(81, 64, 81, 16, 9);
            k.bar(41, 22, 81, 14, 12);
            break;
        case Icon::Sound:
            k.box_(10, 36, 22, 28, 4);
            k.quad(26, 36, 54, 14, 54, 86, 26, 64);
            k.arc(56, 50, 16, -45, 45, 8, 6);
            k.arc(56, 50, 30, -50, 50, 8, 8);
            break;
        case Icon::Trophy:
            k.arc(28, 34, 12, 90, 270, 8, 8);
            k.arc(72, 34, 12, -90, 90, 8, 8);
            k.box_(26, 12, 48, 20, 4);
            k.disc(50, 34, 24);
            k.box_(44, 54, 12, 18, 3);
            k.box_(30, 72, 40, 14, 5);
            break;
        case Icon::Car:
            k.box_(26, 24, 48, 30, 12);
            k.box_(8, 42, 84, 28, 12);
            k.box_(33, 30, 15, 14, 4, k.hole());
            k.box_(52, 30, 15, 14, 4, k.hole());
            // The dark disc goes first and the smaller light one over it, leaving a 5-unit tyre.
            k.disc(28, 72, 12, k.hole());
            k.disc(72, 72, 12, k.hole());
            k.disc(28, 72, 7);
            k.disc(72, 72, 7);
            break;
        case Icon::SteeringWheel:
            k.ring(50, 50, 40, 12);
            k.disc(50, 54, 12);
            k.bar(50, 54, 12, 44, 12);
            k.bar(50, 54, 88, 44, 12);
            k.bar(50, 54, 50, 88, 12);
            break;
        case Icon::GasPedal:
            k.box_(28, 6, 44, 88, 14);
            for (float y : {24.0f, 40.0f, 56.0f, 72.0f}) k.bar(40, y, 60, y, 6, k.hole());
            break;
        case Icon::BrakePedal:
            k.box_(10, 24, 80, 52, 14);
            for (float y : {38.0f, 50.0f, 62.0f}) k.bar(26, y, 74, y, 6, k.hole());
            break;
        case Icon::Tilt:
            k.box_(33, 14, 34, 72, 9);
            k.box_(38, 22, 24, 50, 3, k.hole());
            k.arc(50, 50, 42, 150, 210, 7, 5);
            k.arc(50, 50, 42, -30, 30, 7, 5);
            // The second arrowhead is the first one turned by 180 degrees about (50, 50), so both
            // point the same way round. Change them together.
            k.tri(4, 30, 16, 26, 12, 40);
            k.tri(96, 70, 84, 74, 88, 60);
            break;
        case Icon::Plus:
            k.bar(50, 18, 50, 82, 15);
            k.bar(18, 50, 82, 50, 15);
            break;
        case Icon::Hand:
            k.disc(50, 66, 24);
            k.bar(42, 60, 42, 14, 15);
            k.bar(58, 52, 58, 36, 13);
            k.bar(72, 56, 72, 42, 12);
            break;
        case Icon::Info:
            k.ring(50, 50, 40, 9);
            k.disc(50, 30, 7);
            k.bar(50, 46, 50, 72, 11);
            break;
        case Icon::Share:
            k.bar(28, 50, 72, 26, 7);
            k.bar(28, 50, 72, 74, 7);
            k.disc(28, 50, 12);
            k.disc(72, 26, 12);
            k.disc(72, 74, 12);
            break;
        case Icon::NoAds:
            k.ring(50, 50, 40, 10);
            k.bar(24, 24, 76, 76, 10);
            break;
        case Icon::Eye:
            // Two lids meeting at the corners, and the iris with its glint.
            k.arc(50, 67.5f, 45.5f, 202.6f, 337.4f, 9);
            k.arc(50, 32.5f, 45.5f, 22.6f, 157.4f, 9);
            k.disc(50, 50, 17);
            k.disc(50, 50, 7, k.hole());
            k.disc(57, 43, 4);
            break;
        case Icon::Zoom:
            // A magnifying glass: the near/far swap of the follow camera.
            k.ring(42, 42, 26, 9);
            // The handle starts about 26.9 units from the lens's centre, right at the ring, so the
            // glass stays clear.
            k.bar(61, 61, 82, 82, 13);
            break;
        case Icon::Paint:
            // A paint roller: the roller, its bent frame and the handle.
            k.box_(10, 12, 64, 24, 9);
            k.bar(74, 24, 86, 24, 7);
            k.bar(86, 24, 86, 46, 7);
            k.bar(86, 46, 50, 52, 7);
            k.bar(50, 52, 50, 64, 7);
            k.box_(42, 62, 16, 30, 7);
            break;
    }
}

}  // namespace ts
