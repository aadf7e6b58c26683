// The surfaces' textures are drawn in code from fixed seeds: the same bytes on every run and
// machine (a hash per layer pins them), detail maps that keep a material's tint, and the Shade
// layer's coverage falling to nothing at its edges.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/render/textures.h"

namespace ts {
namespace {

struct Pinned {
    Surface surface;
    std::uint64_t hash64;  // of the 64 × 64 layer
};

// Re-record (when a texture changes on purpose) from the failure messages.
constexpr Pinned kPinned[] = {
    {Surface::Asphalt, 0xdfb7004085348249ull}, {Surface::Concrete, 0x962807fe3bee0444ull},
    {Surface::Paint, 0x0c63ef25b7540384ull},   {Surface::Kerb, 0x53287e05041e8725ull},
    {Surface::Grass, 0x0a2d343d07d446f4ull},   {Surface::Metal, 0x452969358cc3aa0eull},
    {Surface::Glass, 0x14adbef4f8aa4055ull},   {Surface::Facade, 0x1c4d38e7a9f2907eull},
    {Surface::Water, 0xdb3e87c2e8d050bfull},   {Surface::Shade, 0xb2e1945bef4704a5ull},
};
static_assert(std::size(kPinned) == kSurfaceLayers);

TEST(Textures, EveryLayerIsPinnedAndKeepsItsTint) {
    for (const Pinned& p : kPinned) {
        const auto texels = textures::make(p.surface, 64);
        ASSERT_EQ(texels.size(), 64u * 64u * 4u);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llxull",
                      static_cast<unsigned long long>(textures::hash(texels)));
        EXPECT_EQ(textures::hash(texels), p.hash64)
            << "layer " << textures::layerOf(p.surface) << " now hashes " << hex;
        EXPECT_EQ(textures::hash(textures::make(p.surface, 64)), textures::hash(texels));
        // Doubled in the shader, the mean stays near 1: the material's colour is what shows.
        double sum = 0;
        for (std::size_t i = 0; i < texels.size(); i += 4)
            sum += (texels[i] + texels[i + 1] + texels[i + 2]) / 3.0;
        const double mean = sum / (64.0 * 64.0) / 255.0;
        EXPECT_NEAR(mean, 0.5, 0.12) << "layer " << textures::layerOf(p.surface);
    }
    // The layers are all different, and a bigger size draws more than a scaled copy.
    for (std::size_t a = 0; a < std::size(kPinned); ++a)
        for (std::size_t b = a + 1; b < std::size(kPinned); ++b)
            EXPECT_NE(textures::hash(textures::make(kPinned[a].surface, 64)),
                      textures::hash(textures::make(kPinned[b].surface, 64)));
    EXPECT_EQ(textures::all(32).size(), 32u * 32u * 4u * kSurfaceLayers);
}

TEST(Textures, ShadeCoversItsMiddleAndFadesAtTheEdges) {
    const int n = 64;
    const auto t = textures::make(Surface::Shade, n);
    auto alpha = [&](int x, int y) { return t[static_cast<std::size_t>((y * n + x) * 4 + 3)]; };
    EXPECT_EQ(alpha(n / 2, n / 2), 255);
    EXPECT_LT(alpha(0, n / 2), 8);
    EXPECT_LT(alpha(n / 2, n - 1), 8);
    EXPECT_LT(alpha(n / 8, n / 2), alpha(n / 4, n / 2));
    EXPECT_TRUE(textures::stretched(textures::layerOf(Surface::Shade)));
    EXPECT_FALSE(textures::stretched(textures::layerOf(Surface::Asphalt)));
    // A facade's walls let no glow through, most of its windows do.
    const auto f = textures::make(Surface::Facade, n);
    int lit = 0, dark = 0;
    for (std::size_t i = 3; i < f.size(); i += 4) (f[i] > 200 ? lit : dark) += 1;
    EXPECT_GT(lit, n * n / 20);
    EXPECT_GT(dark, n * n / 2);
}

// The relief: pinned like the colours; flat (128) where a material has none, and where it has,
// a groove drawn dark in the colour is a dip: the slope falls into it and climbs out.
TEST(Textures, ReliefIsPinnedFlatWhereNoneAndDipsAtJoints) {
    const std::uint64_t pinned[kSurfaceLayers] = {
        0xf92664d8c090b00cull, 0x5317d17bb8e58b34ull, 0x25b431efa454a325ull, 0x7b6bd2e9f73a6b62ull,
        0xa169a95f4f59b01aull, 0x5b1cc06bdae4e0a9ull, 0x25b431efa454a325ull, 0x8831de423edc46d5ull,
        0x83cc76a9038ae1fbull, 0x25b431efa454a325ull};
    const int n = 64;
    for (int l = 0; l < kSurfaceLayers; ++l) {
        const auto s = static_cast<Surface>(l + 1);
        const auto r = textures::makeRelief(s, n);
        ASSERT_EQ(r.size(), static_cast<std::size_t>(n * n * 2));
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llxull",
                      static_cast<unsigned long long>(textures::hash(r)));
        EXPECT_EQ(textures::hash(r), pinned[l]) << "relief " << l << " now hashes " << hex;
        const bool flat = std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 128; });
        const bool none = s == Surface::Paint || s == Surface::Glass || s == Surface::Shade;
        EXPECT_EQ(flat, none) << "relief " << l;
    }
    // Concrete's joint runs down u = 0 (x = 0): the u slope is down on its near side and up
    // after it, wrapping round the tile's edge.
    const auto c = textures::makeRelief(Surface::Concrete, n);
    const int y = n / 4 + 3;
    auto du = [&](int x) { return static_cast<int>(c[static_cast<std::size_t>((y * n + x) * 2)]); };
    EXPECT_LT(du(n - 1), 128 - 10);
    EXPECT_GT(du(1), 128 + 10);
    EXPECT_EQ(textures::allRelief(16).size(), 16u * 16u * 2u * kSurfaceLayers);
}

// Kept between runs of one build: the same bytes whether painted or read back, and a file that
// is damaged, short or not ours is painted anew and written again.
TEST(SurfaceTextures, KeptLayersAreTheirOwnBytesAndABadFileIsPaintedAgain) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ts_surfaces_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::vector<std::uint8_t> painted = textures::all(16);
    const fs::path file = dir / "surfaces-16.bin";
    EXPECT_EQ(textures::allKept(16, dir.string()), painted) << "first: painted";
    ASSERT_TRUE(fs::exists(file));
    const auto kept = fs::file_size(file);
    EXPECT_EQ(textures::allKept(16, dir.string()), painted) << "then: read back";
    auto spoil = [&](auto how) {
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        how(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    const std::function<void(std::string&)> damages[] = {
        [](std::string& b) { b[b.size() - 7] ^= 0x20; },   // a texel
        [](std::string& b) { b[0] = 'X'; },                // the magic
        [](std::string& b) { b[9] ^= 1; },                 // the build
        [](std::string& b) { b.resize(b.size() / 2); },    // cut short
        [](std::string& b) { b += "trailing"; },           // too long
        [](std::string& b) { b.assign(b.size(), '\0'); },  // zeros
    };
    for (std::size_t i = 0; i < std::size(damages); ++i) {
        spoil(damages[i]);
        EXPECT_EQ(textures::allKept(16, dir.string()), painted) << "damage " << i;
        EXPECT_EQ(fs::file_size(file), kept) << "written again after damage " << i;
    }
    EXPECT_EQ(textures::allKept(16, ""), painted) << "no folder: painted, nothing kept";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ts
