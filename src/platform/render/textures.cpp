#include "platform/render/textures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace ts::textures {
namespace {

// Only additions, products, floor and comparisons below: no libm function whose last bit could
// differ between C libraries, so the bytes are the same everywhere.

std::uint32_t mix(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float rand01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    return static_cast<float>(mix(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return smooth(t);
}

// Value noise over the unit square with `period` cells a side, wrapping at its edges: 0..1.
float noise(float u, float v, int period, std::uint32_t seed) {
    const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    auto at = [&](int cx, int cy) {
        const int wx = ((cx % period) + period) % period, wy = ((cy % period) + period) % period;
        return rand01(static_cast<std::uint32_t>(wx), static_cast<std::uint32_t>(wy), seed);
    };
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

// Octaves of noise from `period` up, each half as strong: about 0..1, centred on 0.5.
float fbm(float u, float v, int period, int octaves, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += noise(u, v, period << o, seed + static_cast<std::uint32_t>(o) * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

// The shortest distance between two coordinates on a wrapping unit square.
float wrapDist(float a, float b) {
    const float d = std::abs(a - b);
    return std::min(d, 1.0f - d);
}

struct Texel {
    float r, g, b, a = 1.0f;
};
Texel grey(float v, float a = 1.0f) {
    return {v, v, v, a};
}

// One texel of a layer at u, v in 0..1; `px` is one texel's size in u.
using Painter = Texel (*)(float u, float v, float px);

Texel asphalt(float u, float v, float px) {
    const float grain =
        (noise(u, v, 256, 11) - 0.5f) * 0.10f + (noise(u, v, 32, 12) - 0.5f) * 0.06f;
    float t = 0.5f + grain + (fbm(u, v, 4, 3, 13) - 0.5f) * 0.10f;
    // Stones in the mix catch the light.
    const auto cell = static_cast<std::uint32_t>(u / std::max(px, 1e-4f));
    const auto row = static_cast<std::uint32_t>(v / std::max(px, 1e-4f));
    const float s = rand01(cell, row, 14);
    if (s > 0.985f)
        t += 0.10f;
    else if (s < 0.02f)
        t -= 0.07f;
    // Two repaired patches: a touch darker and smoother, with a dark seam round them.
    struct Rect {
        float x0, y0, x1, y1;
    };
    for (const Rect& r : {Rect{0.08f, 0.56f, 0.22f, 0.80f}, Rect{0.58f, 0.12f, 0.90f, 0.21f}}) {
        const float inside = std::min({u - r.x0, r.x1 - u, v - r.y0, r.y1 - v});
        if (inside > 0) {
            t = 0.5f + (t - 0.5f) * 0.7f - 0.025f;
            if (inside < px * 1.5f) t -= 0.07f;
        }
    }
    // Oil stains, darker at the middle with a ragged edge.
    struct Stain {
        float x, y, r;
    };
    for (const Stain& st : {Stain{0.72f, 0.62f, 0.035f}, Stain{0.30f, 0.26f, 0.025f}}) {
        const float dx = wrapDist(u, st.x), dy = wrapDist(v, st.y);
        const float d2 = dx * dx + dy * dy;
        const float edge = st.r * (0.75f + 0.5f * noise(u, v, 24, 15));
        if (d2 < edge * edge) t -= 0.16f * (1.0f - d2 / (edge * edge));
    }
    return grey(t);
}

Texel concrete(float u, float v, float px) {
    float t = 0.5f + (fbm(u, v, 4, 4, 21) - 0.5f) * 0.14f + (noise(u, v, 128, 22) - 0.5f) * 0.05f;
    // Slabs of half the tile, with sawn joints: dark in the groove, a light lip after it.
    for (float c : {u, v}) {
        const float j = std::min(wrapDist(c, 0.0f), wrapDist(c, 0.5f));
        if (j < px * 1.2f)
            t -= 0.16f;
        else if (j < px * 2.4f)
            t += 0.04f;
    }
    // Water stains.
    const float stain = fbm(u, v, 3, 2, 23);
    if (stain > 0.62f) t -= (stain - 0.62f) * 0.4f;
    return grey(t);
}

Texel paint(float u, float v, float) {
    // Worn through where tyres cross most: the ground shows in flecks and streaks.
    const float wear = fbm(u, v * 0.5f + 0.25f, 8, 4, 31) + (noise(u, v, 64, 32) - 0.5f) * 0.3f;
    const float t = wear > 0.64f ? 0.30f : 0.5f - (wear > 0.58f ? (wear - 0.58f) * 2.5f : 0.0f);
    return grey(t + (noise(u, v, 128, 33) - 0.5f) * 0.03f);
}

Texel kerb(float u, float v, float px) {
    float t = 0.5f + (noise(u, v, 64, 41) - 0.5f) * 0.08f + (fbm(u, v, 4, 2, 42) - 0.5f) * 0.08f;
    // A joint every metre both ways, and chipped paint near them.
    for (float c : {u, v}) {
        const float j = std::min(wrapDist(c, 0.0f), wrapDist(c, 0.5f));
        if (j < px * 1.5f)
            t -= 0.18f;
        else if (j < px * 6.0f && noise(u, v, 48, 43) > 0.7f)
            t -= 0.10f;
    }
    return grey(t);
}

Texel grass(float u, float v, float) {
    const float blades = noise(u * 0.5f, v, 256, 51) - 0.5f;
    const float clumps = fbm(u, v, 6, 3, 52) - 0.5f;
    const float dry = smoothstep(0.58f, 0.75f, fbm(u, v, 3, 2, 53));
    float t = 0.5f + blades * 0.16f + clumps * 0.14f;
    // Dry patches go yellow, dense ones darker and bluer.
    return {t + dry * 0.10f, t + dry * 0.02f, t - dry * 0.10f - clumps * 0.05f, 1.0f};
}

Texel metal(float u, float v, float) {
    // Ribs every eighth of the tile, lit from above; brushed streaks along them.
    const float r = u * 8.0f - std::floor(u * 8.0f);
    const float rib = r < 0.5f ? r * 2.0f : 2.0f - r * 2.0f;
    float t = 0.44f + rib * 0.12f + (noise(u * 0.25f, v, 128, 61) - 0.5f) * 0.06f;
    t += (fbm(u, v, 4, 2, 62) - 0.5f) * 0.06f;
    return grey(t);
}

Texel glass(float u, float v, float) {
    // A sky reflection brighter toward the top, crossed by two diagonal glints.
    float t = 0.42f + v * 0.12f;
    const float d = u + v * 0.6f;
    const float band = d - std::floor(d);
    if (band > 0.15f && band < 0.24f) t += 0.18f;
    if (band > 0.30f && band < 0.33f) t += 0.12f;
    return {t * 0.95f, t, t * 1.08f, 1.0f};
}

Texel facade(float u, float v, float px) {
    // Two bays by two floors: render with a little noise, windows with frames and sills; the
    // windows' alpha lets the emissive through (a few stay dark at night).
    float t = 0.52f + (noise(u, v, 64, 71) - 0.5f) * 0.06f + (fbm(u, v, 4, 2, 72) - 0.5f) * 0.05f;
    const float bu = u * 2.0f - std::floor(u * 2.0f), bv = v * 2.0f - std::floor(v * 2.0f);
    const auto bay = static_cast<std::uint32_t>(u * 2.0f),
               floor = static_cast<std::uint32_t>(v * 2.0f);
    const float wx = std::min(bu - 0.16f, 0.84f - bu), wy = std::min(bv - 0.22f, 0.80f - bv);
    const float frame = px * 4.0f;
    if (wx > 0 && wy > 0) {
        if (wx < frame || wy < frame) return grey(0.62f, 0.0f);
        const float lit = rand01(bay, floor, 73) > 0.3f ? 1.0f : 0.15f;
        const float g = 0.20f + bv * 0.10f;
        return {g * 0.85f, g * 0.95f, g * 1.25f, lit};
    }
    if (bv < 0.22f && bv > 0.16f && bu > 0.12f && bu < 0.88f) t += 0.08f;  // the sill
    // A darker band at each floor's slab.
    if (bv < 0.05f) t -= 0.06f;
    return grey(t, 0.0f);
}

Texel water(float u, float v, float) {
    const float w = fbm(u + 0.3f * fbm(u, v, 2, 2, 81), v, 4, 4, 82);
    const float ripples = noise(u, v * 0.35f, 96, 83) - 0.5f;
    float t = 0.44f + (w - 0.5f) * 0.18f + ripples * 0.08f;
    if (ripples > 0.42f) t += 0.14f;  // glints
    return {t * 0.9f, t * 1.0f, t * 1.1f, 1.0f};
}

Texel shade(float u, float v, float) {
    // Full coverage inside, fading to nothing over the outer third of each side.
    const float a = smoothstep(0.0f, 0.34f, std::min(u, 1.0f - u)) *
                    smoothstep(0.0f, 0.34f, std::min(v, 1.0f - v));
    return grey(0.5f, a);
}

constexpr std::array<Painter, kSurfaceLayers> kPainters{asphalt, concrete, paint,  kerb,  grass,
                                                        metal,   glass,    facade, water, shade};
constexpr std::array<float, kSurfaceLayers> kTileMetres{14, 6, 2, 2, 5, 2, 2, 6, 12, 1};

std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

float tileMetres(int layer) {
    return layer >= 0 && layer < kSurfaceLayers ? kTileMetres[static_cast<std::size_t>(layer)] : 1;
}

bool stretched(int layer) {
    return layer == layerOf(Surface::Shade);
}

std::vector<std::uint8_t> make(Surface s, int size) {
    size = std::max(size, 16);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                  4);
    const int layer = layerOf(s);
    if (layer < 0 || layer >= kSurfaceLayers) {
        std::fill(out.begin(), out.end(), std::uint8_t{128});
        return out;
    }
    const Painter paintTexel = kPainters[static_cast<std::size_t>(layer)];
    const float px = 1.0f / static_cast<float>(size);
    std::size_t i = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Texel t = paintTexel((static_cast<float>(x) + 0.5f) * px,
                                       (static_cast<float>(y) + 0.5f) * px, px);
            out[i++] = byte(t.r);
            out[i++] = byte(t.g);
            out[i++] = byte(t.b);
            out[i++] = byte(t.a);
        }
    return out;
}

namespace {

// Every layer of a set, painted a layer a thread: they are pure and write their own slices, so
// the bytes are the same as painting them in turn, in a fraction of the time the first frame
// waits.
std::vector<std::uint8_t> paintSet(int size, std::size_t texelBytes,
                                   std::vector<std::uint8_t> (*layerOf)(Surface, int)) {
    const auto side = static_cast<std::size_t>(std::max(size, 16));
    const std::size_t layerBytes = side * side * texelBytes;
    std::vector<std::uint8_t> texels(layerBytes * kSurfaceLayers);
    auto paintLayer = [&](int l) {
        const auto one = layerOf(static_cast<Surface>(l + 1), size);
        std::copy(
            one.begin(), one.end(),
            texels.begin() + static_cast<std::ptrdiff_t>(layerBytes * static_cast<std::size_t>(l)));
    };
#ifdef __EMSCRIPTEN__
    for (int l = 0; l < kSurfaceLayers; ++l) paintLayer(l);
#else
    std::vector<std::thread> painters;
    int next = 1;
    try {
        for (; next < kSurfaceLayers; ++next) painters.emplace_back(paintLayer, next);
    } catch (const std::system_error&) {  // no more threads to be had: the rest here
        for (int l = next; l < kSurfaceLayers; ++l) paintLayer(l);
    }
    paintLayer(0);
    for (std::thread& t : painters) t.join();
#endif
    return texels;
}

// How deep each layer's relief is: its painting's brightness as height, times this, gives the
// slope. None on paint (a film on the ground), glass (its reflection stays clean) and Shade.
constexpr std::array<float, kSurfaceLayers> kReliefDepth{4.0f, 8.0f, 0.0f, 8.0f, 3.0f,
                                                         5.0f, 0.0f, 8.0f, 2.0f, 0.0f};

}  // namespace

std::vector<std::uint8_t> all(int size) {
    return paintSet(size, 4, make);
}

std::vector<std::uint8_t> makeRelief(Surface s, int size) {
    size = std::max(size, 16);
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> out(n * n * 2, std::uint8_t{128});
    const int layer = layerOf(s);
    if (layer < 0 || layer >= kSurfaceLayers) return out;
    const float depth = kReliefDepth[static_cast<std::size_t>(layer)];
    if (depth <= 0) return out;
    const std::vector<std::uint8_t> colour = make(s, size);
    std::vector<float> h(n * n);
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = static_cast<float>(colour[i * 4] + colour[i * 4 + 1] + colour[i * 4 + 2]) *
               (1.0f / 765.0f);
    // Central differences on the wrapping grid, so the relief tiles as the colour does.
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            const float du = h[y * n + (x + 1) % n] - h[y * n + (x + n - 1) % n];
            const float dv = h[((y + 1) % n) * n + x] - h[((y + n - 1) % n) * n + x];
            out[(y * n + x) * 2] = byte(0.5f + std::clamp(du * 0.5f * depth, -1.0f, 1.0f) * 0.5f);
            out[(y * n + x) * 2 + 1] =
                byte(0.5f + std::clamp(dv * 0.5f * depth, -1.0f, 1.0f) * 0.5f);
        }
    return out;
}

std::vector<std::uint8_t> allRelief(int size) {
    return paintSet(size, 2, makeRelief);
}

namespace {
constexpr char kKeptMagic[8] = {'T', 'S', 'S', 'U', 'R', 'F', 'S', '1'};
struct KeptHeader {
    char magic[8];
    std::uint64_t build;  // which executable painted them
    std::uint32_t size, layers;
    std::uint64_t bytes, hash;
};

// The running executable's size, time and inode: another build paints anew.
std::uint64_t buildStamp() {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return 0;
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint64_t v :
         {static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_mtim.tv_sec),
          static_cast<std::uint64_t>(st.st_mtim.tv_nsec)})
        h = (h ^ v) * 0x100000001b3ull;
    return h;
#endif
}
}  // namespace

namespace {

// FNV-1a 64 over bytes, continued from `h`.
std::uint64_t hashOn(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// The layers of one set kept in `path`, handed to `fn` a layer at a time as they are read
// (so no more than one layer is in memory besides what `fn` keeps); when the file is missing,
// damaged, short, long or another build's, they are painted by `paint`, handed over, and
// written again. A damaged file can be found out only at its end: `fn` then sees every layer
// a second time, painted.
void keptLayers(const std::string& path, int size, std::size_t texelBytes,
                std::vector<std::uint8_t> (*paint)(int), const LayerFn& fn) {
    const std::uint64_t build = buildStamp();
    const auto side = static_cast<std::size_t>(std::max(size, 16));
    const std::size_t layerBytes = side * side * texelBytes;
    const std::size_t bytes = layerBytes * kSurfaceLayers;
    auto handOver = [&](const std::vector<std::uint8_t>& texels) {
        for (int l = 0; l < kSurfaceLayers; ++l)
            fn(l, texels.data() + layerBytes * static_cast<std::size_t>(l));
    };
    if (path.empty() || build == 0) return handOver(paint(size));
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_regular_file(st) &&
        std::filesystem::file_size(path, ec) == sizeof(KeptHeader) + bytes && !ec) {
        std::ifstream in(path, std::ios::binary);
        KeptHeader h{};
        in.read(reinterpret_cast<char*>(&h), sizeof h);
        if (in && std::memcmp(h.magic, kKeptMagic, sizeof kKeptMagic) == 0 && h.build == build &&
            h.size == static_cast<std::uint32_t>(size) && h.layers == kSurfaceLayers &&
            h.bytes == bytes) {
            std::vector<std::uint8_t> layer(layerBytes);
            std::uint64_t sum = kHashStart;
            int l = 0;
            for (; l < kSurfaceLayers; ++l) {
                in.read(reinterpret_cast<char*>(layer.data()),
                        static_cast<std::streamsize>(layerBytes));
                if (!in) break;
                sum = hashOn(sum, layer.data(), layerBytes);
                fn(l, layer.data());
            }
            if (l == kSurfaceLayers && sum == h.hash) return;
        }
    }
    const std::vector<std::uint8_t> texels = paint(size);
    handOver(texels);
    // Kept for the next start; a folder that cannot be written costs that start the painting.
    // Written aside and renamed, so that a reader never sees half a file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string part = path + ".part" + std::to_string(::getpid());
    KeptHeader h{};
    std::memcpy(h.magic, kKeptMagic, sizeof kKeptMagic);
    h.build = build;
    h.size = static_cast<std::uint32_t>(size);
    h.layers = kSurfaceLayers;
    h.bytes = bytes;
    h.hash = hash(texels);
    bool written = false;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(texels.data()),
                  static_cast<std::streamsize>(texels.size()));
        written = static_cast<bool>(out);
    }
    if (written) std::filesystem::rename(part, path, ec);
    if (!written || ec) std::filesystem::remove(part, ec);
}

std::string keptPath(const std::string& cacheDir, const char* set, int size) {
    return cacheDir.empty() ? std::string() : cacheDir + "/" + set + std::to_string(size) + ".bin";
}

}  // namespace

void eachLayerKept(int size, const std::string& cacheDir, const LayerFn& fn) {
    keptLayers(keptPath(cacheDir, "surfaces-", size), size, 4, all, fn);
}

void eachReliefLayerKept(int size, const std::string& cacheDir, const LayerFn& fn) {
    keptLayers(keptPath(cacheDir, "relief-", size), size, 2, allRelief, fn);
}

std::vector<std::uint8_t> allKept(int size, const std::string& cacheDir) {
    const auto side = static_cast<std::size_t>(std::max(size, 16));
    const std::size_t layerBytes = side * side * 4;
    std::vector<std::uint8_t> texels(layerBytes * kSurfaceLayers);
    eachLayerKept(size, cacheDir, [&](int l, const std::uint8_t* t) {
        std::copy(
            t, t + layerBytes,
            texels.begin() + static_cast<std::ptrdiff_t>(layerBytes * static_cast<std::size_t>(l)));
    });
    return texels;
}

std::uint64_t hash(const std::vector<std::uint8_t>& texels) {
    return hashOn(kHashStart, texels.data(), texels.size());
}

}  // namespace ts::textures
