#pragma once
// Internal: the two faces of the UI font baked into one signed-distance atlas (stb_truetype),
// so that text stays sharp at every size from 720p to 4K. Works without GL; the renderer
// uploads the atlas.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/ui.h"

namespace ts::uifont {

inline constexpr const char* kDefaultDir = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* kRegularFile = "DejaVuSans.ttf";
inline constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";
inline constexpr const char* kPackage = "fonts-dejavu-core";

// The player-facing message for a font file that cannot be read.
std::string missingMessage(const std::string& path);
// The font folder: TS_FONT_DIR when set (for font work and tests), else kDefaultDir.
std::string fontDir();
// Where the baked atlas is kept between runs: $XDG_CACHE_HOME/tightspot, else
// ~/.cache/tightspot; empty when neither is known.
std::string cacheDir();

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;    // atlas coordinates
    float xoff = 0, yoff = 0, w = 0, h = 0;  // bitmap box from the pen, at the bake size
    float advance = 0;                       // at the bake size
    bool hasBitmap = false;
};

class Face {
  public:
    Face();
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    Face(Face&&) noexcept;
    Face& operator=(Face&&) noexcept;
    bool load(const std::string& path, std::string* why);
    const Glyph& glyph(std::uint32_t cp) const;  // '?' for anything not baked
    float kern(std::uint32_t a, std::uint32_t b) const;
    float ascent() const { return ascent_; }  // at the bake size

  private:
    friend class Atlas;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unordered_map<std::uint32_t, Glyph> glyphs_;
    float ascent_ = 0;
};

// Both faces and their shared atlas (one byte a texel; 128 is the glyph's edge).
class Atlas {
  public:
    static constexpr float kBakeSize = 48.0f;  // pixel height the distances are baked at
    static constexpr int kPad = 6;
    // Bakes both faces, or takes the atlas kept in `cacheDir` from an earlier bake of the very
    // same font files (empty: no cache). A missing, stale or damaged cache file is baked anew
    // and rewritten; the result is the same either way.
    bool build(const std::string& dir, std::string* why);
    bool build(const std::string& dir, const std::string& cacheDir, std::string* why);
    // Starts building the atlas of `dir` and the cache folder on another thread, beside the rest
    // of the start (a first bake is most of the UI's start-up); the next build of the same
    // folders takes it instead of building its own. Nothing in the browser build.
    static void prefetch(const std::string& dir);
    bool fromCache() const { return fromCache_; }
    const Face& face(bool bold) const { return bold ? bold_ : regular_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Empty once dropped.
    const std::vector<unsigned char>& pixels() const { return pixels_; }
    // Frees the pixels once the GL holds its own copy (the glyphs and faces stay).
    void dropPixels() { std::vector<unsigned char>().swap(pixels_); }

  private:
    bool make(const std::string& dir, const std::string& cacheDir, std::string* why);
    bool bake(Face& f, int& x, int& y, int& rowH, std::string* why);
    bool readCache(const std::string& path, std::uint64_t key);
    void writeCache(const std::string& path, std::uint64_t key) const;
    Face regular_, bold_;
    bool fromCache_ = false;
    int width_ = 2048, height_ = 1024;
    std::vector<unsigned char> pixels_;
};

// Decodes UTF-8; malformed bytes come out as U+FFFD.
std::vector<std::uint32_t> decodeUtf8(const std::string& s);

// Text laid out in lines, in canvas units: UTF-8 runs of their own size and weight, kerned,
// broken at spaces to fit maxWidth when wrapping (a word longer than the width stays whole).
struct PlacedGlyph {
    const Glyph* g;
    float x;  // from the line's start
    float size;
    Color color;
    bool space;
};
struct Line {
    std::vector<PlacedGlyph> glyphs;
    float width = 0;
    float size = 0;  // the largest size on the line
};
inline float lineHeight(float size) {
    return size * 1.18f;
}
// `fit` scales every run's size (best fit).
std::vector<Line> layoutText(const Atlas& atlas, const std::vector<TextRun>& runs, float fit,
                             float maxWidth, bool wrap);
Vec2 blockSize(const std::vector<Line>& lines);
// The best-fit factor of text drawn into `box` (canvas units): 1 when it fits, else what
// makes it fit, never below one half.
float bestFit(const Atlas& atlas, const std::vector<TextRun>& runs, const Rect& box, bool wrap);

// Text laid out once and kept while it is drawn: a label whose runs, box size and style stay
// the same from frame to frame is not laid out again. What a frame did not draw is dropped
// at its end, so a counter that changes every frame keeps one entry, not one per value.
// The glyphs point into the atlas, which must outlive the cache.
class LayoutCache {
  public:
    struct Laid {
        float fit = 1;  // the best-fit factor the lines are laid out at
        std::vector<Line> lines;
        Vec2 block{0, 0};
    };
    const Laid& get(const Atlas& atlas, const std::vector<TextRun>& runs, Vec2 boxSize,
                    bool bestFit, bool wrap);
    // Drops the entries not asked for since the last call.
    void endFrame();
    std::size_t size() const { return entries_.size(); }
    // Layouts made since creation (what a cache hit saves).
    std::size_t layoutsMade() const { return made_; }

  private:
    struct Entry {
        std::uint64_t hash;
        std::vector<TextRun> runs;
        Vec2 box;
        bool bestFit, wrap, used;
        Laid laid;
    };
    std::unordered_multimap<std::uint64_t, Entry> entries_;
    std::size_t made_ = 0;
};

}  // namespace ts::uifont
