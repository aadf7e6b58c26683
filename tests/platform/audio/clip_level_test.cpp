// Every clip the game makes, made offline and played through the mixer: present, at a sane
// level, never at full scale, and made the same way every time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>

#include "platform/audio/audio.h"
#include "support/test_world.h"

namespace ts {
namespace {

// FNV-1a over the samples as 16-bit values, as a sound card would get them.
std::uint64_t hashOf(const std::vector<float>& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (float x : s) {
        const auto q =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f)));
        for (int b = 0; b < 2; ++b) {
            h ^= (q >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// The clips as they are made today: a change to a recipe shows here and is looked at (and
// listened to) before the hash is updated.
const std::map<std::string, std::uint64_t> kHashes = {
    {"engine", 0x7a599e89c4d7b781ull},
    {"thud", 0x7fde2fae0a8aef80ull},
    {"chime", 0xe76f9c3b69564f73ull},
    {"cheer", 0x707a8c7c4dffd51eull},
    {"applause", 0x4fcde4a73a90ae32ull},
    {"click", 0x4932ca478d5bd345ull},
    {"music", 0x1ad34ac02d93b0f6ull},
    {"music_menu", 0x82688dcac81b020eull},
    {"music_level", 0x2724550807d76501ull},
    {"music_garage", 0x2655598114ff83ffull},
    {"engine_small_idle", 0xceb0507fa61595fdull},
    {"engine_small_load", 0x295ccbd5c469388ull},
    {"engine_small_rev", 0x5c414a6133e0e9e2ull},
    {"engine_van_idle", 0xea0f07ca571c5eb5ull},
    {"engine_van_load", 0xa359dd5e99b8be43ull},
    {"engine_van_rev", 0xbfcd281256ad2eb0ull},
    {"engine_bus_idle", 0x11183d22fc31123bull},
    {"engine_bus_load", 0xc18956757d167e2cull},
    {"engine_bus_rev", 0xb0aa63237a91a8f1ull},
    {"beeper", 0x9af81993b0c44238ull},
    {"squeal", 0x25107c5928bb02e8ull},
    {"click_back", 0xdd7b684ec339a8e8ull},
    {"music_demo", 0xa62c50da8ee2ad2full},
    {"hit_metal", 0x374a0d3785f8128dull},
    {"hit_plastic", 0xa961b3cf02e15265ull},
    {"hit_concrete", 0x23316531bd98f59bull},
    {"hit_wood", 0x6775ff1cb7b6f84aull},
    {"ambient_city", 0xd1bb45492c3fac07ull},
    {"ambient_harbour", 0x4dcc5833fe9d19f4ull},
    {"ambient_carpark", 0xebd9311ac9544acbull},
    {"ambient_park", 0x7204804da38edb5full},
    {"ambient_rooftop", 0x755a82378d6e8d42ull},
    {"ambient_depot", 0xebc7e8cedf348684ull},
};

TEST(ClipLevels, EveryClipIsPresentWithinLevelAndMadeTheSameEveryTime) {
    test::TestWorld w;
    for (const std::string& name : clips::names()) {
        SCOPED_TRACE(name);
        ClipRef c = clips::get(name);
        ASSERT_TRUE(c);
        const std::vector<float>& pcm = c->pcm();
        ASSERT_FALSE(pcm.empty());
        float peak = 0;
        for (float x : pcm) peak = std::max(peak, std::fabs(x));
        EXPECT_LT(peak, 1.0f) << "a sample at full scale";

        // Through the mixer at full volume, as the device would take it.
        Audio mixer(w.engine);
        mixer.play(c, 1.0f, 1.0f, false);
        std::vector<float> out(pcm.size() * 2 + 2048);
        for (std::size_t at = 0; at + 2048 <= out.size(); at += 2048)
            mixer.mix(out.data() + at, 1024, 2);
        double sum = 0;
        float mixedPeak = 0;
        for (float x : out) {
            sum += double(x) * x;
            mixedPeak = std::max(mixedPeak, std::fabs(x));
        }
        const double rms = std::sqrt(sum / static_cast<double>(pcm.size() * 2));
        EXPECT_GT(rms, 0.03) << "too quiet to hear over the rest";
        EXPECT_LT(rms, 0.4) << "louder than the rest";
        EXPECT_LT(mixedPeak, 1.0f);

        const std::uint64_t h = hashOf(pcm);
        auto it = kHashes.find(name);
        if (it == kHashes.end())
            ADD_FAILURE() << "no hash kept for it; made now: {\"" << name << "\", 0x" << std::hex
                          << h << "ull},";
        else
            EXPECT_EQ(h, it->second) << std::hex << "made now: 0x" << h;
    }
    EXPECT_EQ(kHashes.size(), clips::names().size()) << "a hash kept for a clip that is gone";
}

}  // namespace
}  // namespace ts
