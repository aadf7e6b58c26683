/*
 * Turns two font files, regular and bold, into one distance-field atlas and lays out styled text
 * against it. Atlas::build takes a matching prefetched atlas if there is one; otherwise make loads
 * both faces, then fills glyph records and pixels from the cache file or bakes and saves them.
 * Layout decodes each run to codepoints, places glyphs with advances and kerning scaled from the
 * bake size, and breaks lines. LayoutCache keeps finished layouts between frames. Placed glyphs
 * point into the atlas's glyph tables, so the atlas must be built before layout and stay unchanged
 * while layouts are in use.
 */
#include "platform/ui/font.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#ifndef __EMSCRIPTEN__
#include <future>
#endif
#include <iterator>

// Static, so no other library's copy of stb_truetype can clash with ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#include "platform/engine/background.h"
#include "platform/engine/files.h"

namespace ts::uifont {

std::string missingMessage(const std::string& path) {
    return "cannot read the font " + path + "; it comes with the package " + kPackage +
           " (apt-get install " + kPackage + ")";
}

// A variable that is set but empty counts as unset, so the default folder is used.
std::string fontDir() {
    const char* env = std::getenv("TS_FONT_DIR");
    return env && *env ? std::string(env) : std::string(kDefaultDir);
}

// Owns the font bytes for as long as info is in use: stb_truetype keeps a pointer into them and
// copies nothing. Either mapped or copy holds the data, and bytes points at whichever it is.
// Copying is deleted because two owners would unmap the same region.
struct Face::Impl {
    const unsigned char* bytes = nullptr;  // the font file: mapped, or read into `copy`
    std::size_t size = 0;
    std::vector<unsigned char> copy;
    void* mapped = nullptr;
    stbtt_fontinfo info{};
    // Font units to pixels at Atlas::kBakeSize; advances, kerning and the ascent are all
    // multiplied by it.
    float scale = 1;
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
#ifndef __EMSCRIPTEN__
        if (mapped != nullptr) ::munmap(mapped, size);
#endif
    }
};

Face::Face() : impl_(std::make_unique<Impl>()) {
}
// Defined here, where Impl is complete, because destroying or move-assigning the unique_ptr needs
// its destructor.
Face::~Face() = default;
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;

// Starts from a fresh Impl, so a failed load leaves the earlier font gone as well. The reason goes
// to why when the caller passed one.
bool Face::load(const std::string& path, std::string* why) {
    impl_ = std::make_unique<Impl>();
#ifndef __EMSCRIPTEN__
    // Mapped, not copied: once the atlas comes from the cache, stb_truetype reads only the
    // metrics and kerning tables, so only those pages of the file are ever in memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = missingMessage(path);
        return false;
    }
    struct stat st {};
    // Only a non-empty regular file is mapped. If this test or the mapping fails, bytes stays null
    // and the stream read below takes over. The mapping outlives the descriptor, which is why fd
    // can be closed straight afterwards.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (m != MAP_FAILED) {
            impl_->mapped = m;
            impl_->bytes = static_cast<const unsigned char*>(m);
            impl_->size = size;
        }
    }
    ::close(fd);
#endif
    if (impl_->bytes == nullptr) {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            if (why) *why = missingMessage(path);
            return false;
        }
        impl_->copy.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        impl_->bytes = impl_->copy.data();
        impl_->size = impl_->copy.size();
    }
    // An empty file gives offset -1 without handing stb_truetype a buffer to read, and ends in the
    // same "damaged" message as bytes it does not recognise.
    const int offset = impl_->size > 0 ? stbtt_GetFontOffsetForIndex(impl_->bytes, 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&impl_->info, impl_->bytes, offset)) {
        if (why) *why = "the font " + path + " is damaged or not a TrueType font";
        return false;
    }
    impl_->scale = stbtt_ScaleForPixelHeight(&impl_->info, Atlas::kBakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
    ascent_ = static_cast<float>(asc) * impl_->scale;
    return true;
}

// Falls back from the codepoint to '?', then to a blank glyph with static lifetime, so the
// returned reference has something to refer to even when the table is empty.
const Glyph& Face::glyph(std::uint32_t cp) const {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    static const Glyph none;
    it = glyphs_.find('?');
    return it != glyphs_.end() ? it->second : none;
}

// The result is in pixels at the bake size; layoutText scales it on to the size of the run.
float Face::kern(std::uint32_t a, std::uint32_t b) const {
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a),
                                                            static_cast<int>(b))) *
           impl_->scale;
}

namespace {
// Yields 95 ASCII codepoints (32 to 126), 96 Latin-1 ones (160 to 255) and 16 punctuation marks,
// arrows and symbols: 207 in all. The control codes 127 to 159 are left out. The order decides
// where glyphs land in the atlas, and the count is also part of the cache key and the upper limit
// readCache accepts per face.
std::vector<std::uint32_t> bakedCodepoints() {
    std::vector<std::uint32_t> cps;
    for (std::uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (std::uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    for (std::uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                            0x20ACu, 0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u, 0x2713u, 0x2715u})
        cps.push_back(c);
    return cps;
}
}  // namespace

namespace {
// One glyph's distance field, made off the packing loop.
struct Sdf {
    int glyph = 0;
    unsigned char* bmp = nullptr;
    int w = 0, h = 0, xo = 0, yo = 0;
};
}  // namespace

// Adds one face to the atlas. The pen (x, y, rowH) is passed by reference so that the second face
// goes on along the row where the first one stopped.
bool Atlas::bake(Face& f, int& x, int& y, int& rowH, std::string* why) {
    const float onedge = 128;
    // The outline sits at 128 and the value drops by 128 over kPad pixels, so it reaches 0 just at
    // the edge of the padding. Half of kPad outside the outline reads 128 - 64 = 64.
    const float distScale = 128.0f / kPad;
    const std::vector<std::uint32_t> cps = bakedCodepoints();
    // The distance fields are most of the start of a windowed run: make them on every core,
    // then pack them in codepoint order as one loop would (the atlas is the same either way).
    std::vector<Sdf> sdf(cps.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to one worker, so no two threads write the same slot and the
        // vector needs no lock; it was sized beforehand and does not grow here.
        for (std::size_t i; (i = next.fetch_add(1)) < cps.size();) {
            Sdf& d = sdf[i];
            d.glyph = stbtt_FindGlyphIndex(&f.impl_->info, static_cast<int>(cps[i]));
            // A missing glyph gets no entry, which lets Face::glyph fall back to '?'. The space is
            // exempt: it must have an entry for its advance even though it has nothing to draw.
            if (d.glyph == 0 && cps[i] != ' ') continue;
            d.bmp = stbtt_GetGlyphSDF(&f.impl_->info, f.impl_->scale, d.glyph, kPad,
                                      static_cast<unsigned char>(onedge), distScale, &d.w, &d.h,
                                      &d.xo, &d.yo);
        }
    };
    runOnCores(8, work);
    bool ok = true;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        Sdf& d = sdf[i];
        unsigned char* bmp = d.bmp;
        const int gi = d.glyph, w = d.w, h = d.h;
        // Once the atlas is full the loop still runs to the end, only to free the bitmaps already
        // made.
        if (!ok || (gi == 0 && cps[i] != ' ')) {
            if (bmp) stbtt_FreeSDF(bmp, nullptr);
            continue;
        }
        Glyph g;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&f.impl_->info, gi, &adv, &lsb);
        g.advance = static_cast<float>(adv) * f.impl_->scale;
        if (bmp && w > 0 && h > 0) {
            // Rows are filled left to right with a one-texel gap, so that sampling one glyph does
            // not pick up its neighbour. If the width were 512, a 12-wide glyph at x = 500 would
            // need 513 and so start a new row, placed below the tallest glyph of the current one.
            if (x + w + 1 > width_) {
                x = 1;
                y += rowH + 1;
                rowH = 0;
            }
            if (y + h + 1 > height_) {
                stbtt_FreeSDF(bmp, nullptr);
                if (why) *why = "the UI font atlas is full";
                ok = false;
                continue;
            }
            for (int r = 0; r < h; ++r)
                std::memcpy(&pixels_[static_cast<std::size_t>(y + r) * width_ + x],
                            bmp + static_cast<std::size_t>(r) * w, static_cast<std::size_t>(w));
            g.hasBitmap = true;
            // Texture coordinates are fractions of the atlas size, whereas xoff, yoff, w and h
            // stay in pixels at the bake size.
            g.u0 = static_cast<float>(x) / width_;
            g.v0 = static_cast<float>(y) / height_;
            g.u1 = static_cast<float>(x + w) / width_;
            g.v1 = static_cast<float>(y + h) / height_;
            g.xoff = static_cast<float>(d.xo);
            g.yoff = static_cast<float>(d.yo);
            g.w = static_cast<float>(w);
            g.h = static_cast<float>(h);
            x += w + 1;
            rowH = std::max(rowH, h);
        }
        if (bmp) stbtt_FreeSDF(bmp, nullptr);
        // Stored even without a bitmap, since layout still needs the advance.
        f.glyphs_[cps[i]] = g;
    }
    return ok;
}

bool Atlas::build(const std::string& dir, std::string* why) {
    return build(dir, cacheDir(), why);
}

namespace {
// The cache file: magic, version, key, sizes, then each face's glyphs and the pixels.
constexpr char kCacheMagic[8] = {'T', 'S', 'F', 'O', 'N', 'T', 'S', '1'};
constexpr const char* kCacheFile = "ui-font-atlas.bin";

// The running hash is passed in and returned, so calls can be chained: hashing one file and then
// another gives a single key that depends on both and on their order.
std::uint64_t fnv1a(const unsigned char* data, std::size_t size, std::uint64_t h) {
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// The hash of a file's bytes, read through a small buffer (a mapped face's pages are left
// alone); a file that cannot be read hashes as far as it could, so its key matches no cache.
std::uint64_t fnv1aFile(const std::string& path, std::uint64_t h) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> buf(64 * 1024);
    // The last read usually comes up short and sets the fail state, yet its bytes still count,
    // hence gcount rather than the buffer size. Ending without eof means the file did not open or
    // a read failed, and the hash is inverted.
    while (in) {
        in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
        h = fnv1a(buf.data(), static_cast<std::size_t>(in.gcount()), h);
    }
    return in.eof() ? h : ~h;
}
}  // namespace

std::string cacheDir() {
    return files::cacheDir();
}

namespace {
#ifndef __EMSCRIPTEN__
struct Prefetched {
    std::string dir, cache;
    std::future<std::unique_ptr<Atlas>> atlas;  // null: the build failed (built again, to say why)
};
// Guards prefetched, which prefetch fills and build empties.
std::mutex prefetchMutex;
std::optional<Prefetched> prefetched;
#endif
}  // namespace

void Atlas::prefetch(const std::string& dir) {
#ifndef __EMSCRIPTEN__
    const std::string cache = cacheDir();
    std::lock_guard lock(prefetchMutex);
    // The strings are captured by value because the task outlives this call. Replacing an earlier
    // prefetch that nobody claimed waits for its task, since letting go of the last future from
    // std::async blocks until the task ends.
    prefetched = Prefetched{dir, cache, std::async(std::launch::async, [dir, cache] {
                                auto a = std::make_unique<Atlas>();
                                if (!a->make(dir, cache, nullptr)) a.reset();
                                return a;
                            })};
#else
    (void)dir;
#endif
}

bool Atlas::build(const std::string& dir, const std::string& cache, std::string* why) {
#ifndef __EMSCRIPTEN__
    std::optional<Prefetched> pre;
    {
        std::lock_guard lock(prefetchMutex);
        // Both folders must match; a prefetch for other folders is left in place and this build
        // does its own work.
        if (prefetched && prefetched->dir == dir && prefetched->cache == cache) {
            pre = std::move(prefetched);
            // Moving from an optional leaves it engaged, so it is reset to keep a later build from
            // claiming the spent future.
            prefetched.reset();
        }
    }
    // The wait happens after the lock is released, so the mutex is not held while the task
    // finishes. A null atlas falls through to make, which fails again with why filled in.
    if (pre)
        if (std::unique_ptr<Atlas> a = pre->atlas.get()) {
            *this = std::move(*a);
            return true;
        }
#endif
    return make(dir, cache, why);
}

bool Atlas::make(const std::string& dir, const std::string& cache, std::string* why) {
    fromCache_ = false;
    // The fonts are loaded even when the cache will hit, because kerning and the ascent come from
    // the font and are not in the cache file.
    if (!regular_.load(dir + "/" + kRegularFile, why)) return false;
    if (!bold_.load(dir + "/" + kBoldFile, why)) return false;
    // The key: both fonts' bytes and everything the bake depends on.
    std::uint64_t key = fnv1aFile(dir + "/" + kRegularFile, 14695981039346656037ull);
    key = fnv1aFile(dir + "/" + kBoldFile, key);
    key = (key ^ static_cast<std::uint64_t>(kBakeSize * 16 + kPad)) * 1099511628211ull;
    key = (key ^ bakedCodepoints().size()) * 1099511628211ull;
    // An empty cache folder turns caching off: nothing is read and nothing is written.
    const std::string path = cache.empty() ? std::string() : cache + "/" + kCacheFile;
    if (!path.empty() && readCache(path, key)) {
        fromCache_ = true;
        return true;
    }
    // readCache may have failed halfway with some glyphs and pixels already filled in, so the bake
    // starts from cleared tables and a zeroed image.
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    regular_.glyphs_.clear();
    bold_.glyphs_.clear();
    // Starting at 1 keeps a one-texel border at the top and left edges.
    int x = 1, y = 1, rowH = 0;
    if (!(bake(regular_, x, y, rowH, why) && bake(bold_, x, y, rowH, why))) return false;
    if (!path.empty()) writeCache(path, key);
    return true;
}

// Reads the fields in the order writeCache writes them, as raw native bytes. False means "bake
// instead", and the members may then be partly overwritten. The 24-byte header (8 magic, 8 key, 4
// width, 4 height) is checked before anything is changed.
bool Atlas::readCache(const std::string& path, std::uint64_t key) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    char magic[sizeof kCacheMagic];
    std::uint64_t k = 0;
    std::int32_t w = 0, h = 0;
    in.read(magic, sizeof magic);
    in.read(reinterpret_cast<char*>(&k), sizeof k);
    in.read(reinterpret_cast<char*>(&w), sizeof w);
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    if (!in || std::memcmp(magic, kCacheMagic, sizeof magic) != 0 || k != key || w != width_ ||
        h != height_)
        return false;
    const std::size_t most = bakedCodepoints().size();
    for (Face* f : {&regular_, &bold_}) {
        std::uint32_t n = 0;
        in.read(reinterpret_cast<char*>(&n), sizeof n);
        // The bound keeps a corrupt count from driving a huge loop; a bake stores at most one
        // glyph per codepoint in the list.
        if (!in || n > most) return false;
        f->glyphs_.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t cp = 0;
            Glyph g;
            float v[9];
            unsigned char bitmap = 0;
            in.read(reinterpret_cast<char*>(&cp), sizeof cp);
            in.read(reinterpret_cast<char*>(v), sizeof v);
            in.read(reinterpret_cast<char*>(&bitmap), 1);
            if (!in) return false;
            // Positional: the order must match both the fields of Glyph and the array v in
            // writeCache. Each record takes 4 + 36 + 1 = 41 bytes, read field by field so that
            // struct padding stays out of the format.
            g = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], bitmap != 0};
            f->glyphs_[cp] = g;
        }
    }
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    in.read(reinterpret_cast<char*>(pixels_.data()), static_cast<std::streamsize>(pixels_.size()));
    // Exactly the pixels and nothing after them, or it is not a file this code wrote.
    return in && in.peek() == std::char_traits<char>::eof();
}

void Atlas::writeCache(const std::string& path, std::uint64_t key) const {
    // A cache is a convenience: a folder that cannot be made or written costs the next start a
    // bake, nothing more. Written aside and renamed, so a reader never sees half a file.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The process id keeps two programs starting together from writing into the same temporary
    // file. It sits in the same folder as the target, so the rename stays within one file system.
    const std::string part = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return;
        const std::int32_t w = width_, h = height_;
        out.write(kCacheMagic, sizeof kCacheMagic);
        out.write(reinterpret_cast<const char*>(&key), sizeof key);
        out.write(reinterpret_cast<const char*>(&w), sizeof w);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (const Face* f : {&regular_, &bold_}) {
            const auto n = static_cast<std::uint32_t>(f->glyphs_.size());
            out.write(reinterpret_cast<const char*>(&n), sizeof n);
            for (const auto& [cp, g] : f->glyphs_) {
                const float v[9] = {g.u0, g.v0, g.u1, g.v1, g.xoff, g.yoff, g.w, g.h, g.advance};
                const unsigned char bitmap = g.hasBitmap ? 1 : 0;
                out.write(reinterpret_cast<const char*>(&cp), sizeof cp);
                out.write(reinterpret_cast<const char*>(v), sizeof v);
                out.write(reinterpret_cast<const char*>(&bitmap), 1);
            }
        }
        out.write(reinterpret_cast<const char*>(pixels_.data()),
                  static_cast<std::streamsize>(pixels_.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(part, ec);
            return;
        }
    }
    std::filesystem::rename(part, path, ec);
    if (ec) std::filesystem::remove(part, ec);
}

// A bad lead byte, a missing continuation byte or a cut-off end yields U+FFFD and skips just one
// byte, so decoding picks up again at the next one: C3 followed by 'A' gives U+FFFD, then 'A'. For
// C3 A9, the lead gives 3 and the next byte 0x29, so (3 << 6) | 0x29 = 0xE9.
std::vector<std::uint32_t> decodeUtf8(const std::string& s) {
    std::vector<std::uint32_t> out;
    // Each codepoint uses up at least one byte, so this is enough room for the whole result.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; ok && k <= n; ++k) {
            if (i + k >= s.size()) {
                ok = false;
                break;
            }
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return out;
}

// Returns at least one line, even for no runs. The line and the previous glyph carry over from run
// to run, so a word made of several runs wraps as one. Each PlacedGlyph holds a pointer to its
// Glyph in the atlas, not a copy.
std::vector<Line> layoutText(const Atlas& atlas, const std::vector<TextRun>& runs, float fit,
                             float maxWidth, bool wrap) {
    std::vector<Line> lines(1);
    std::uint32_t prev = 0;
    const Face* prevFace = nullptr;
    for (const TextRun& run : runs) {
        const Face& face = atlas.face(run.bold);
        const float size = run.size * fit;
        const float k = size / Atlas::kBakeSize;
        for (std::uint32_t cp : decodeUtf8(run.text)) {
            Line* line = &lines.back();
            if (cp == '\n') {
                // A line with no glyphs takes the size of the run that ends it, so the blank line
                // in "a\n\nb" keeps its height.
                if (line->size == 0) line->size = size;
                lines.emplace_back();
                prev = 0;
                continue;
            }
            if (cp == '\t') cp = ' ';
            const Glyph& g = face.glyph(cp);
            float x = line->width;
            // Kerning applies only between neighbours of the same face; prev is 0 at the start and
            // after a newline.
            if (prev && prevFace == &face) x += face.kern(prev, cp) * k;
            const float adv = g.advance * k;
            // Spaces do not trigger a break, so they may hang past the edge and are trimmed at the
            // end. A word with no space before it on its line is left to overflow.
            if (wrap && maxWidth > 0 && cp != ' ' && x + adv > maxWidth) {
                // Break after the last space of the line, carrying the word that overflows.
                auto it = std::find_if(line->glyphs.rbegin(), line->glyphs.rend(),
                                       [](const PlacedGlyph& p) { return p.space; });
                if (it != line->glyphs.rend()) {
                    const auto cut = it.base();  // first glyph after the space
                    const PlacedGlyph& sp = *(cut - 1);
                    // The new line starts where the space ends.
                    const float shift = sp.x + sp.g->advance * sp.size / Atlas::kBakeSize;
                    std::vector<PlacedGlyph> carry(cut, line->glyphs.end());
                    // The space at the break is dropped together with the carried glyphs, so the
                    // old line ends at its last remaining glyph.
                    line->glyphs.erase(cut - 1, line->glyphs.end());
                    line->width = line->glyphs.empty()
                                      ? 0
                                      : line->glyphs.back().x + line->glyphs.back().g->advance *
                                                                    line->glyphs.back().size /
                                                                    Atlas::kBakeSize;
                    Line next;
                    for (auto& p : carry) {
                        p.x -= shift;
                        next.size = std::max(next.size, p.size);
                    }
                    next.glyphs = std::move(carry);
                    next.width = x - shift;
                    lines.push_back(std::move(next));
                    // push_back may have moved the lines, so the pointer is taken again before the
                    // overflowing glyph is added.
                    line = &lines.back();
                    x = line->width;
                }
            }
            line->glyphs.push_back({&g, x, size, run.color, cp == ' '});
            line->width = x + adv;
            line->size = std::max(line->size, size);
            prev = cp;
            prevFace = &face;
        }
    }
    for (Line& l : lines) {
        // Trailing spaces take no room when aligning.
        while (!l.glyphs.empty() && l.glyphs.back().space) {
            // The width falls back to where the space began: with trailing spaces at 40 and 45,
            // the line ends up 40 wide.
            l.width = l.glyphs.back().x;
            l.glyphs.pop_back();
        }
        // A last line left without glyphs, as after a final newline, takes the first run's size so
        // that it still has height.
        if (l.size == 0 && !runs.empty()) l.size = runs.front().size * fit;
    }
    return lines;
}

// The width of the widest line, and the sum of the line heights.
Vec2 blockSize(const std::vector<Line>& lines) {
    Vec2 s{0, 0};
    for (const Line& l : lines) {
        s.x = std::max(s.x, l.width);
        s.y += lineHeight(l.size);
    }
    return s;
}

// Lays the text out once at full size and derives a shrink factor from that; it does not lay out
// again to check. The factor stays between 0.5 and 1, so very long text can still exceed the box.
// Text 125 wide in a box of 100 gives 0.8.
float bestFit(const Atlas& atlas, const std::vector<TextRun>& runs, const Rect& box, bool wrap) {
    const Vec2 s = blockSize(layoutText(atlas, runs, 1.0f, box.w, wrap));
    float f = 1.0f;
    if (s.x > box.w && s.x > 0) f = std::min(f, box.w / s.x);
    // Height may run over by a tenth before it shrinks the text: in a box 20 high the limit is 22,
    // so a block of 33 gives 22 / 33, about 0.67.
    if (s.y > box.h * 1.1f && s.y > 0) f = std::min(f, box.h * 1.1f / s.y);
    f = std::max(f, 0.5f);
    // A factor within a thousandth of 1 is rounded up to exactly 1, so tiny excesses do not
    // rescale the text.
    return f < 0.999f ? f : 1.0f;
}

namespace {
std::uint64_t mixBits(std::uint64_t h, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}
template <class T>
std::uint64_t mixValue(std::uint64_t h, const T& v) {
    return mixBits(h, &v, sizeof v);
}
}  // namespace

// The hash only narrows the search: a hit also needs box, flags and runs to be equal, so two texts
// with the same hash get separate entries. The atlas is not part of the key, so one cache must be
// used with one atlas. The returned reference lasts until an endFrame drops the entry.
const LayoutCache::Laid& LayoutCache::get(const Atlas& atlas, const std::vector<TextRun>& runs,
                                          Vec2 box, bool fitIt, bool wrap) {
    std::uint64_t h = 14695981039346656037ull;
    for (const TextRun& r : runs) {
        h = mixBits(h, r.text.data(), r.text.size());
        h = mixValue(h, r.bold);
        h = mixValue(h, r.size);
        h = mixValue(h, r.color);
        h = mixValue(h, std::uint8_t{0xff});  // ends a run: "ab"+"c" is not "a"+"bc"
    }
    h = mixValue(h, box);
    h = mixValue(h, static_cast<std::uint8_t>((fitIt ? 1 : 0) | (wrap ? 2 : 0)));
    auto [lo, hi] = entries_.equal_range(h);
    for (auto it = lo; it != hi; ++it) {
        Entry& e = it->second;
        if (e.box == box && e.bestFit == fitIt && e.wrap == wrap && e.runs == runs) {
            // Marks the entry as wanted this frame, which carries it through the next endFrame.
            e.used = true;
            return e.laid;
        }
    }
    Entry e{h, runs, box, fitIt, wrap, true, {}};
    // The fit is found first because the final layout is made at that scale, and line breaks can
    // differ from those at full size.
    e.laid.fit = fitIt ? bestFit(atlas, runs, Rect{0, 0, box.x, box.y}, wrap) : 1.0f;
    e.laid.lines = layoutText(atlas, runs, e.laid.fit, box.x, wrap);
    e.laid.block = blockSize(e.laid.lines);
    // Counts layouts actually computed; hits return earlier and leave it alone.
    ++made_;
    return entries_.emplace(h, std::move(e))->second.laid;
}

// Call once per frame, after the last get. Entries asked for since the previous call stay with
// their mark cleared, and the others go, so a layout lasts only while each frame asks for it
// again.
void LayoutCache::endFrame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.used) {
            it = entries_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

}  // namespace ts::uifont
