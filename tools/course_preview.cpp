// course_preview: draws a course file top-down to a PNG, for course designers.
//
//   course_preview [--scale PX_PER_M] [--no-route] COURSE.json OUT.png
//   course_preview [--scale PX_PER_M] --all COURSE_DIR OUT_DIR     (01.json … 30.json)
//   --drive V   also drive vehicle V (0-6; 6 the coach) into the bay with the autopilot's planner
//               (course_drive.h) and draw its body along the way (a fraction of a second)
//   --margin M  the room the drive keeps around the body, metres (0.25)
//
// Shows the ground, decks, obstacles, props with their triggers, decoration, the start with a
// coach and a hatchback outline, the goal's car and bus bays, and the free route the grid check
// found for the coach (blue), or a red cross on the start when there is none. Exit code 1 when a
// file doesn't load or has no route.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "content/course.h"
#include "content/course_geometry.h"
#include "content/course_grid.h"
#include "content/course_reader.h"
#include "content/vehicles.h"
#include "course_drive.h"

namespace {

using namespace ts;

// Set by main from --margin and clamped to 0 to 3 metres; drawCourse reads it when it calls
// checkDrive, so it has no effect without --drive.
float driveMargin = 0.25f;

struct Rgb {
    std::uint8_t r, g, b;
};
// Channels are clamped before scaling, so an out-of-range value saturates instead of wrapping in
// the 8-bit cast. 0.5 becomes 127.5 and rounds to 128.
Rgb rgbOf(const Color& c) {
    auto q = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return {q(c.r), q(c.g), q(c.b)};
}

// A top-down RGB image, three bytes per pixel, rows from the top. Shapes are given in world
// metres, while number and put work in pixels. All of them end in put, which clips, so callers may
// draw past the edges; opaque drawing covers what was there, which makes call order the layer
// order.
class Canvas {
  public:
    // The world origin is the middle of the ground, with a 4 m border on each side. Ground 40 m
    // wide at scale 5 gives (40 + 8) * 5 = 240 pixels.
    Canvas(const CourseDef& c, float scale) : scale_(scale) {
        const float pad = 4.0f;
        w_ = static_cast<int>(std::ceil((c.groundSize.x + 2 * pad) * scale));
        h_ = static_cast<int>(std::ceil((c.groundSize.y + 2 * pad) * scale));
        // ox_ and oz_ are the world position of the image's top-left corner. For ground 40 m wide
        // ox_ is -24, so world x = 0 lands on pixel 120 of 240.
        ox_ = -c.groundSize.x * 0.5f - pad;
        oz_ = c.groundSize.y * 0.5f + pad;  // image rows go down, +Z goes up the page
        // The starting value 40 in all bytes gives the dark grey that stays visible in the border
        // around the ground.
        px_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 3, 40);
    }
    // World (x, z) to pixel.
    Vec2 toPx(Vec2 p) const { return {(p.x - ox_) * scale_, (oz_ - p.y) * scale_}; }
    // The inverse of toPx; fillRect needs it to ask which world point a pixel centre stands for.
    Vec2 toWorld(float x, float y) const { return {ox_ + x / scale_, oz_ - y / scale_}; }

    void put(int x, int y, Rgb c, float alpha = 1) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) +
                                static_cast<std::size_t>(x)) *
                               3];
        // The difference is signed, so blending works towards darker colours too: 200 towards 100
        // at alpha 0.5 gives 150. Alpha must stay within 0 to 1, or the result can leave the
        // byte's range.
        p[0] = static_cast<std::uint8_t>(p[0] + (c.r - p[0]) * alpha);
        p[1] = static_cast<std::uint8_t>(p[1] + (c.g - p[1]) * alpha);
        p[2] = static_cast<std::uint8_t>(p[2] + (c.b - p[2]) * alpha);
    }
    // Handles any yaw by scanning an upright square that holds the turned rectangle and testing
    // each pixel centre against it. A pixel is blended at most once per call, so a translucent
    // fill comes out even.
    void fillRect(const Rect2& r, Rgb c, float alpha = 1) {
        // Half the diagonal is the farthest a corner can reach at any yaw: halves of 3 and 4 give
        // 5.
        float ext = std::hypot(r.half.x, r.half.y);
        // Because +Z is up the page, the corner at -x, +z has the smallest column and row, and b
        // has the largest.
        Vec2 a = toPx(r.centre + Vec2{-ext, ext}), b = toPx(r.centre + Vec2{ext, -ext});
        // The extra pixel on each side makes up for the casts cutting off fractions.
        for (int y = static_cast<int>(a.y) - 1; y <= static_cast<int>(b.y) + 1; ++y)
            for (int x = static_cast<int>(a.x) - 1; x <= static_cast<int>(b.x) + 1; ++x)
                if (rectContains(r, toWorld(x + 0.5f, y + 0.5f))) put(x, y, c, alpha);
    }
    // Stamps squares of pixels along the segment, about two per pixel of length, so no gaps appear
    // on slanted lines. The stamps overlap, so an alpha below 1 would build up along the line.
    void line(Vec2 a, Vec2 b, Rgb c, float widthM = 0, float alpha = 1) {
        Vec2 pa = toPx(a), pb = toPx(b);
        float len = glm::length(pb - pa);
        // At least one step keeps the division below valid when both ends fall on the same point;
        // the line is then a single dot.
        int steps = std::max(1, static_cast<int>(len * 2));
        // The stroke is 2 * rad + 1 pixels wide. At scale 5, a width of 0.5 m gives rad 1 and
        // three pixels, while 0.3 m gives rad 0 and one pixel.
        int rad = static_cast<int>(widthM * scale_ * 0.5f);
        for (int i = 0; i <= steps; ++i) {
            Vec2 p = pa + (pb - pa) * (static_cast<float>(i) / steps);
            for (int dy = -rad; dy <= rad; ++dy)
                for (int dx = -rad; dx <= rad; ++dx)
                    put(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy, c, alpha);
        }
    }
    // The corners run round the rectangle in order and the modulo joins the last to the first. The
    // stroke is centred on the edge, so half of a wide one lies outside the rectangle.
    void outline(const Rect2& r, Rgb c, float widthM = 0) {
        Vec2 k[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
            line(r.centre + rotateYaw(k[i] * r.half, r.yaw),
                 r.centre + rotateYaw(k[(i + 1) % 4] * r.half, r.yaw), c, widthM);
    }
    void disc(Vec2 centre, float radiusM, Rgb c, float alpha = 1) {
        Vec2 p = toPx(centre);
        // The minimum of one pixel keeps small objects visible at low scales: 0.35 m at scale 1
        // would otherwise shrink to a single pixel.
        int rad = std::max(1, static_cast<int>(radiusM * scale_));
        for (int dy = -rad; dy <= rad; ++dy)
            for (int dx = -rad; dx <= rad; ++dx)
                if (dx * dx + dy * dy <= rad * rad)
                    put(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy, c, alpha);
    }
    // The given point is the middle of the shaft, and yaw 0 points along +Z, up the page. With
    // length 6 the tip is 3 m ahead, and the barbs end 1.8 m behind it and 1.5 m to either side.
    void arrow(Vec2 at, float yaw, float length, Rgb c, float widthM) {
        Vec2 tip = at + rotateYaw({0, length * 0.5f}, yaw);
        Vec2 tail = at - rotateYaw({0, length * 0.5f}, yaw);
        line(tail, tip, c, widthM);
        line(tip, tip + rotateYaw({-length * 0.25f, -length * 0.3f}, yaw), c, widthM);
        line(tip, tip + rotateYaw({length * 0.25f, -length * 0.3f}, yaw), c, widthM);
    }
    // The 1-based level number in the corner, in a 3x5 block font.
    void number(int n, int x, int y, int cell, Rgb c) {
        static const char* digits[10] = {"111101101101111", "010110010010111", "111001111100111",
                                         "111001111001111", "101101111001001", "111100111001111",
                                         "111100111101111", "111001001001001", "111101111101111",
                                         "111101111001111"};
        std::string s = std::to_string(n);
        for (char ch : s) {
            // The digit's character picks its pattern, so n must not be negative: a minus sign has
            // no entry.
            const char* d = digits[ch - '0'];
            // A pattern holds five rows of three, left to right and top down, so index 7 is column
            // 1 of row 2. A '1' paints a block of cell by cell pixels.
            for (int i = 0; i < 15; ++i)
                if (d[i] == '1')
                    for (int yy = 0; yy < cell; ++yy)
                        for (int xx = 0; xx < cell; ++xx)
                            put(x + (i % 3) * cell + xx, y + (i / 3) * cell + yy, c);
            // Three cells for the digit and one for the gap to the next.
            x += 4 * cell;
        }
    }

    bool writePng(const std::string& path) const;

  private:
    float scale_;
    int w_ = 0, h_ = 0;
    float ox_ = 0, oz_ = 0;
    std::vector<std::uint8_t> px_;
};

// A PNG with stored (uncompressed) deflate blocks: no library needed, and previews are small.
std::uint32_t crc32(const std::uint8_t* d, std::size_t n, std::uint32_t crc = 0) {
    static std::uint32_t table[256];
    // The table is filled on the first call. Entry 1 can serve as the flag because it is nonzero
    // once computed; entry 0 stays zero even then.
    if (table[1] == 0)
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight shifts, one per bit, with the bit-reversed CRC-32 polynomial that PNG uses,
            // low bit first.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    // Inverting on the way in and out lets a returned value be passed as crc to carry on over more
    // data.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ d[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Builds the scanlines, wraps them in an uncompressed zlib stream, then writes signature, IHDR,
// IDAT and IEND in the order PNG requires. Gives false when the file can't be opened or the stream
// reports a failed write.
bool Canvas::writePng(const std::string& path) const {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h_; ++y) {
        // A PNG scanline starts with a filter byte, 0 meaning unfiltered. It is part of the data,
        // so the checksum and block lengths below must count it.
        raw.push_back(0);
        auto row = px_.begin() + static_cast<std::ptrdiff_t>(y) * w_ * 3;
        raw.insert(raw.end(), row, row + w_ * 3);
    }
    // The zlib header: deflate with a 32 KB window, and a second byte that makes the 16-bit pair a
    // multiple of 31, as decoders check.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // Adler-32 of the uncompressed bytes, not of the blocks in z. The remainders keep both sums
    // within 16 bits, so they can be packed into one word later.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length field has 16 bits, hence at most 65535 bytes in one block: 150000
    // bytes become 65535, 65535 and 18930. The test for off == 0 gives empty data its one final
    // block.
    for (std::size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - off);
        bool last = off + n >= raw.size();
        // The low bit marks the last block and the two type bits are 0 for stored; the rest of the
        // byte is padding, so the length starts on a byte boundary.
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement, which decoders compare. For
        // 18930 (0x49F2) the four bytes are F2 49 0D B6.
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(off),
                 raw.begin() + static_cast<std::ptrdiff_t>(off + n));
        if (last) break;
    }
    std::uint32_t adler = (b << 16) | a;
    // The checksum goes high byte first, unlike the block lengths above.
    for (int s = 24; s >= 0; s -= 8) z.push_back(static_cast<std::uint8_t>(adler >> s));

    // Binary mode matters: newline translation on some platforms would alter the signature and the
    // image bytes.
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto be32 = [&](std::uint32_t v) {
        char c[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
        out.write(c, 4);
    };
    // The length counts the data alone while the CRC covers type and data, so the two are joined
    // before the checksum. The type must have four characters.
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> td(type, type + 4);
        td.insert(td.end(), data.begin(), data.end());
        out.write(reinterpret_cast<const char*>(td.data()),
                  static_cast<std::streamsize>(td.size()));
        be32(crc32(td.data(), td.size()));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    // Width and height take four bytes each, high byte first, so 240 is 0 0 0 240. The last three
    // bytes stay 0: deflate, standard filtering, no interlacing.
    std::vector<std::uint8_t> ihdr(13, 0);
    for (int i = 0; i < 4; ++i) {
        ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w_ >> (24 - 8 * i));
        ihdr[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(h_ >> (24 - 8 * i));
    }
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return static_cast<bool>(out);
}

Rgb themeColor(GroundTheme t) {
    switch (t) {
        case GroundTheme::Asphalt:
            return {70, 74, 80};
        case GroundTheme::Concrete:
            return {125, 125, 120};
        case GroundTheme::Grass:
            return {80, 120, 70};
        case GroundTheme::Harbour:
            return {90, 96, 104};
        case GroundTheme::Rooftop:
            return {105, 100, 110};
        case GroundTheme::Depot:
            return {95, 88, 78};
    }
    // Reached only by a value outside the listed themes; a theme added without a case is drawn in
    // this neutral grey.
    return {80, 80, 80};
}

Rgb obstacleColor(const ObstacleDef& o) {
    // A colour set in the course wins over the one for the type.
    if (o.hasColor) return rgbOf(o.color);
    switch (o.type) {
        case ObstacleType::Cone:
            return {255, 120, 20};
        case ObstacleType::Barrier:
            return {230, 60, 50};
        case ObstacleType::Wall:
            return {200, 190, 170};
        case ObstacleType::Bollard:
            return {250, 220, 40};
        case ObstacleType::ParkedCar:
            return {60, 130, 210};
        case ObstacleType::ParkedBus:
            return {240, 170, 30};
        case ObstacleType::Planter:
            return {60, 160, 70};
        case ObstacleType::Building:
            return {170, 150, 140};
        case ObstacleType::Fence:
            return {150, 150, 160};
        case ObstacleType::Pillar:
            return {180, 180, 180};
        case ObstacleType::Container:
            return {190, 80, 60};
        default:  // a kind with no colour of its own
            break;
    }
    // Magenta makes a type without a colour stand out in the preview.
    return {255, 0, 255};
}

void drawTrigger(Canvas& cv, const PropDef& p) {
    if (!p.trigger) return;
    // The offset is in the prop's own frame, so it is turned by the prop's yaw before being added,
    // and the area takes the same yaw. A prop at (10, 0) facing yaw 0 with an offset of 5 along z
    // has its trigger centred on (10, 5).
    Rect2 r{toXZ(p.position) + rotateYaw(toXZ(p.trigger->offset), p.yaw),
            {p.trigger->size.x * 0.5f, p.trigger->size.z * 0.5f},
            p.yaw};
    cv.fillRect(r, {255, 240, 60}, 0.15f);
    cv.outline(r, {255, 240, 60});
}

// Paints from the ground up, so the order of the blocks below decides what hides what. A course
// that doesn't load ends it at once; a failed route or drive also returns false, but the picture
// is still written.
bool drawCourse(const std::string& in, const std::string& out, float scale, bool route, int drive) {
    CourseResult r = loadCourse(in);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return false;
    }
    const CourseDef& c = *r.course;
    Canvas cv(c, scale);
    cv.fillRect({{0, 0}, c.groundSize * 0.5f, 0}, themeColor(c.theme));

    for (const auto& d : c.decks) {
        cv.fillRect(footprint(d), {150, 150, 165});
        cv.outline(footprint(d), {230, 230, 240}, 0.3f);
    }
    for (const auto& d : c.decoration) {
        Rgb col = rgbOf(d.color);
        switch (d.type) {
            case DecorationType::Line:
            case DecorationType::Kerb:
                // For these two kinds size.x is the stroke's width, and the ends come from
                // position and to.
                cv.line(toXZ(d.position), toXZ(d.to), col, d.size.x);
                break;
            case DecorationType::Arrow:
                cv.arrow(toXZ(d.position), d.yaw, d.size.y, col, d.size.x * 0.3f);
                break;
            case DecorationType::Zebra: {
                Rect2 z{toXZ(d.position), d.size * 0.5f, d.yaw};
                // Stripes 0.5 m wide, one per metre across the local x, starting flush with the
                // edge. A width of 4 puts their centres at -1.75, -0.75, 0.25 and 1.25.
                for (float x = -d.size.x * 0.5f + 0.25f; x < d.size.x * 0.5f; x += 1.0f)
                    cv.fillRect(
                        {z.centre + rotateYaw({x, 0}, d.yaw), {0.25f, d.size.y * 0.5f}, d.yaw},
                        col);
                break;
            }
            case DecorationType::Patch:
                cv.fillRect({toXZ(d.position), d.size * 0.5f, d.yaw}, col);
                break;
            case DecorationType::Text:
                // Text is shown as a faint block, 0.6 of its height per character: three
                // characters 2 m high cover 3.6 m.
                cv.fillRect({toXZ(d.position),
                             {d.size.y * 0.3f * static_cast<float>(d.text.size()), d.size.y * 0.5f},
                             d.yaw},
                            col, 0.35f);
                break;
            default:
                break;  // trees and lamps go on top
        }
    }
    // The goal: the bus bay outlined, the car bay filled.
    cv.fillRect(goalRect(c.goal, true), {60, 200, 90}, 0.25f);
    cv.outline(goalRect(c.goal, true), {240, 240, 240}, 0.15f);
    cv.fillRect(goalRect(c.goal, false), {60, 220, 90}, 0.5f);
    cv.arrow(toXZ(c.goal.position), c.goal.yaw, 3, {255, 255, 255}, 0.2f);
    if (c.finish) {
        Rect2 f{toXZ(c.finish->position),
                {c.finish->size.x * 0.5f, c.finish->size.z * 0.5f},
                c.finish->yaw};
        cv.outline(f, {255, 80, 200}, 0.2f);
        for (const auto& fw : c.finish->fireworks) cv.disc(toXZ(fw), 0.8f, {255, 80, 200});
    }

    for (const auto& p : c.props) {
        Rect2 body{toXZ(p.position), {p.size.x * 0.5f, p.size.z * 0.5f}, p.yaw};
        switch (p.type) {
            case PropType::Lift:
                cv.fillRect(body, {150, 90, 200}, 0.7f);
                cv.outline(body, {220, 180, 255}, 0.2f);
                break;
            case PropType::Gate:
                // Drawn as a bar 0.6 m deep across the full width, whatever the depth of its body.
                cv.fillRect({body.centre, {body.half.x, 0.3f}, p.yaw}, {255, 150, 0});
                break;
            case PropType::SetPiece:
                cv.fillRect(body, {40, 200, 220}, 0.5f);
                cv.outline(body, {40, 220, 240}, 0.2f);
                break;
            case PropType::Pusher: {
                cv.fillRect(body, {150, 100, 50});
                // Travel runs along the prop's own +Z. The outline marks where the body ends up: a
                // travel of 5 at yaw 0 puts it 5 m up the page.
                Vec2 end = body.centre + rotateYaw({0, p.travel}, p.yaw);
                cv.line(body.centre, end, {150, 100, 50}, 0.2f);
                cv.outline({end, body.half, p.yaw}, {150, 100, 50}, 0.1f);
                break;
            }
            case PropType::Pedestrian:
                // Adding to i rather than subtracting from the unsigned size avoids wrapping at
                // zero. The path still needs a first point, since the disc is drawn there.
                for (std::size_t i = 0; i + 1 < p.path.size(); ++i)
                    cv.line(toXZ(p.path[i]), toXZ(p.path[i + 1]), {255, 120, 180}, 0.2f);
                cv.disc(toXZ(p.path.front()), 0.5f, {255, 120, 180});
                break;
            case PropType::TrafficLight:
                cv.fillRect({body.centre, {0.3f, 0.9f}, p.yaw}, {30, 30, 30});
                cv.disc(body.centre + rotateYaw({0, 0.6f}, p.yaw), 0.25f, {230, 40, 40});
                cv.disc(body.centre, 0.25f, {240, 200, 40});
                cv.disc(body.centre - rotateYaw({0, 0.6f}, p.yaw), 0.25f, {40, 210, 60});
                break;
            case PropType::ColorCycler:
                // A still picture shows just the first colour, so the list must not be empty.
                cv.fillRect(body, rgbOf(p.colors.front()));
                break;
            case PropType::BoxOffset:
                break;
            default:  // a kind with no drawing of its own: its body
                cv.outline(body, {200, 200, 200}, 0.2f);
                break;
        }
        // Outside the switch, so kinds that draw no body still show their trigger, and it lies
        // over the prop's own body.
        drawTrigger(cv, p);
    }

    for (const auto& o : c.obstacles) {
        Rgb col = obstacleColor(o);
        // Small round obstacles get a radius of at least 0.3 m so they can be seen; the others
        // fill their footprint.
        if (o.type == ObstacleType::Cone || o.type == ObstacleType::Bollard)
            cv.disc(toXZ(o.position), std::max(o.size.x * 0.5f, 0.3f), col);
        else
            cv.fillRect(footprint(o), col);
    }
    // A second pass over the decoration, after the obstacles, so that tree crowns and lamps lie on
    // top of them.
    for (const auto& d : c.decoration) {
        if (d.type == DecorationType::Tree)
            cv.disc(toXZ(d.position), d.size.x * 0.5f, {40, 110, 50}, 0.85f);
        if (d.type == DecorationType::Lamp) cv.disc(toXZ(d.position), 0.35f, {255, 250, 200});
    }

    // The start: where a coach and a hatchback stand, and which way they face.
    const Placement& s = c.start;
    cv.outline({toXZ(s.position), {kCoachWidth * 0.5f, kCoachLength * 0.5f}, s.yaw},
               {120, 255, 120}, 0.1f);
    cv.outline({toXZ(s.position),
                {vehicleSpecs(0).width() * 0.5f, vehicleSpecs(0).length() * 0.5f},
                s.yaw},
               {120, 255, 120}, 0.1f);
    cv.arrow(toXZ(s.position), s.yaw, 6, {120, 255, 120}, 0.35f);

    bool ok = true;
    if (route) {
        // With no route the result turns false but drawing goes on, so the designer gets a picture
        // with the cross as well as the reason on stderr.
        RouteResult rr = checkRoute(c, kRouteClearance);
        if (rr.ok) {
            for (std::size_t i = 0; i + 1 < rr.path.size(); ++i)
                cv.line(toXZ(rr.path[i]), toXZ(rr.path[i + 1]), {80, 170, 255}, 0.25f);
        } else {
            std::fprintf(stderr, "%s: %s\n", in.c_str(), rr.reason.c_str());
            Vec2 p = toXZ(s.position);
            cv.line(p + Vec2{-4, -4}, p + Vec2{4, 4}, {255, 0, 0}, 0.5f);
            cv.line(p + Vec2{-4, 4}, p + Vec2{4, -4}, {255, 0, 0}, 0.5f);
            ok = false;
        }
    }
    // -1 means that no drive was asked for.
    if (drive >= 0) {
        DriveResult dr = checkDrive(c, drive, driveMargin);
        if (dr.ok) {
            const VehicleSpecs& e = vehicleSpecs(drive);
            // Every third pose is enough to show the swept path without the outlines merging: ten
            // poses give 0, 3, 6 and 9. Pink outlines are reversing, light blue ones forward.
            for (std::size_t i = 0; i < dr.path.size(); i += 3) {
                const DrivePose& p = dr.path[i];
                cv.outline({toXZ(p.position), {e.width() * 0.5f, e.length() * 0.5f}, p.yaw},
                           p.reverse ? Rgb{255, 90, 220} : Rgb{90, 230, 255});
            }
            std::printf("%s: %s drives in, %zu steps, %d reversals, %d states\n", in.c_str(),
                        e.name.c_str(), dr.path.size(), dr.reversals, dr.expanded);
        } else {
            std::fprintf(stderr, "%s: %s\n", in.c_str(), dr.reason.c_str());
            ok = false;
        }
    }
    // Drawn last so that nothing covers it. Levels count from 0 in the data, and at scale 5 a
    // digit is 15 by 25 pixels.
    cv.number(c.levelNo + 1, 6, 6, std::max(2, static_cast<int>(scale)), {255, 255, 255});
    if (!cv.writePng(out)) {
        std::fprintf(stderr, "%s: cannot write\n", out.c_str());
        return false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    float scale = 5;
    bool route = true, all = false;
    int drive = -1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but comes last falls through to the plain arguments. Text
        // that isn't a number reads as 0 and is then clamped, so a bad scale becomes 1 and a bad
        // vehicle 0.
        if (a == "--scale" && i + 1 < argc)
            scale = std::clamp(std::strtof(argv[++i], nullptr), 1.0f, 20.0f);
        else if (a == "--no-route")
            route = false;
        else if (a == "--margin" && i + 1 < argc)
            driveMargin = std::clamp(std::strtof(argv[++i], nullptr), 0.0f, 3.0f);
        else if (a == "--all")
            all = true;
        else if (a == "--drive" && i + 1 < argc)
            drive = std::clamp(std::atoi(argv[++i]), 0, kVehicleCount - 1);
        else if (a == "--help" || a == "-h")
            args.clear(), args.push_back("");
        else
            args.push_back(a);
    }
    // Asking for help leaves an empty first argument, so it ends here too, whatever follows it,
    // with exit code 2.
    if (args.size() != 2 || args[0].empty()) {
        std::fprintf(stderr,
                     "usage: course_preview [--scale PX_PER_M] [--no-route] COURSE.json OUT.png\n"
                     "       course_preview [--scale PX_PER_M] --all COURSE_DIR OUT_DIR\n"
                     "       --drive V  also drive vehicle V (0-6) into the bay\n");
        return 2;
    }
    if (!all) return drawCourse(args[0], args[1], scale, route, drive) ? 0 : 1;
    // One bad course doesn't stop the batch; failures are counted and the exit code is 1 if there
    // were any.
    int failed = 0;
    for (int n = 0; n < kLevelCount; ++n) {
        std::string name = courseFileName(n);
        // Cuts the five characters of ".json", so 01.json becomes 01.png.
        std::string png = name.substr(0, name.size() - 5) + ".png";
        // The output directory must already exist, because opening a file for writing doesn't
        // create one.
        if (!drawCourse(args[0] + "/" + name, args[1] + "/" + png, scale, route, drive)) ++failed;
    }
    std::printf("%d of %d courses drawn without a fault\n", kLevelCount - failed, kLevelCount);
    return failed == 0 ? 0 : 1;
}
