/*
 * Checks the way from font files to laid-out text: loading files or refusing them, baking the
 * regular and bold faces into one atlas, keeping that atlas on disk, decoding UTF-8, and breaking,
 * fitting and caching lines. Failures come back through a string pointer, and the tests look there
 * for the path concerned. Tests that need the real DejaVu files skip themselves where these are
 * not installed. The layout tests share one atlas, built by the first of them to run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ui/font.h"
#include "platform/ui/ui_renderer.h"

namespace ts {
namespace {

TEST(UiFont, MissingFileNamesThePathAndThePackage) {
    std::string why;
    EXPECT_EQ(UiRenderer::create("/nonexistent/fonts", &why), nullptr);
    // The exact match ties the reported reason to missingMessage(); the two searches below hold
    // that message itself to naming the path and the package.
    EXPECT_EQ(why, uifont::missingMessage("/nonexistent/fonts/DejaVuSans.ttf"));
    EXPECT_NE(why.find("/nonexistent/fonts/DejaVuSans.ttf"), std::string::npos);
    EXPECT_NE(why.find("fonts-dejavu-core"), std::string::npos);
}

// Garbage, and an empty file (nothing to map).
TEST(UiFont, DamagedFileIsRefusedWithItsPath) {
    const auto dir = std::filesystem::temp_directory_path() / "ts_font_test";
    std::filesystem::create_directories(dir);
    for (const char* content : {"not a font", ""}) {
        SCOPED_TRACE(content);
        for (const char* f : {uifont::kRegularFile, uifont::kBoldFile}) {
            // Opening with wb drops what the previous round wrote, and the fclose() below flushes
            // the new content before build() reads the file.
            std::FILE* out = std::fopen((dir / f).c_str(), "wb");
            std::fputs(content, out);
            std::fclose(out);
        }
        uifont::Atlas atlas;
        std::string why;
        EXPECT_FALSE(atlas.build(dir.string(), &why));
        EXPECT_NE(why.find((dir / uifont::kRegularFile).string()), std::string::npos) << why;
        EXPECT_NE(why.find("damaged"), std::string::npos) << why;
    }
    std::filesystem::remove_all(dir);
}

TEST(UiFont, BakesBothFacesIntoOneAtlas) {
    const std::string dir = uifont::kDefaultDir;
    if (!std::filesystem::exists(dir + "/" + uifont::kRegularFile)) GTEST_SKIP() << "no DejaVu";
    uifont::Atlas atlas;
    std::string why;
    ASSERT_TRUE(atlas.build(dir, &why)) << why;
    const auto& a = atlas.face(false).glyph('A');
    EXPECT_TRUE(a.hasBitmap);
    EXPECT_GT(a.advance, 20.0f);
    EXPECT_GT(atlas.face(true).glyph('W').advance, atlas.face(false).glyph('W').advance);
    // A space has nothing to draw but still moves the text along, so its advance must not depend
    // on having a bitmap.
    EXPECT_FALSE(atlas.face(false).glyph(' ').hasBitmap);
    EXPECT_GT(atlas.face(false).glyph(' ').advance, 0.0f);
    // Anything not baked shows as a question mark rather than nothing.
    EXPECT_EQ(atlas.face(false).glyph(0x4E2D).advance, atlas.face(false).glyph('?').advance);
}

// The atlas kept between runs is the one a bake makes; a damaged or foreign file is baked
// anew and replaced, never read as glyphs.
TEST(UiFont, AKeptAtlasIsTheBakedOneAndABadFileIsBakedAgain) {
    namespace fs = std::filesystem;
    const std::string dir = uifont::kDefaultDir;
    if (!fs::exists(dir + "/" + uifont::kRegularFile)) GTEST_SKIP() << "no DejaVu";
    const fs::path cache =
        fs::temp_directory_path() / ("ts_font_cache_" + std::to_string(::getpid()));
    fs::remove_all(cache);
    std::string why;
    uifont::Atlas baked;
    ASSERT_TRUE(baked.build(dir, "", &why)) << why;
    auto sameAsBaked = [&](const uifont::Atlas& a) {
        EXPECT_EQ(a.pixels(), baked.pixels());
        for (std::uint32_t cp : {0x41u, 0x67u, 0x20u, 0x20ACu, 0x4E2Du})
            for (bool bold : {false, true}) {
                const uifont::Glyph& x = a.face(bold).glyph(cp);
                const uifont::Glyph& y = baked.face(bold).glyph(cp);
                // Compares the bytes before hasBitmap, since padding after it may differ between
                // equal glyphs. hasBitmap gets its own check; a field added after it would be
                // covered by neither.
                EXPECT_EQ(std::memcmp(&x, &y, offsetof(uifont::Glyph, hasBitmap)), 0) << cp;
                EXPECT_EQ(x.hasBitmap, y.hasBitmap) << cp;
            }
    };
    const auto file = cache / "ui-font-atlas.bin";
    // The order matters: a build leaves a good file behind, which the next row reuses or damages.
    // The second row is the one that finds it intact, and the third needs it to exist, as
    // file_size() throws otherwise.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no file yet", [] {}},
        {"kept from the last run", [] {}},
        {"cut short", [&] { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"another font's",
         [&] {
             // Opening for in as well as out keeps the contents, so one byte changes in place and
             // the length stays the same.
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8);
             f.put('\x5a');
         }},
        {"not an atlas", [&] { std::ofstream(file, std::ios::trunc) << "hello"; }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        damage();
        uifont::Atlas a;
        ASSERT_TRUE(a.build(dir, cache.string(), &why)) << why;
        // The expectation hangs on the row's name, so renaming that row means changing this text
        // too.
        EXPECT_EQ(a.fromCache(), std::string(name) == "kept from the last run");
        sameAsBaked(a);
    }
    // Made beforehand on another thread: the same atlas; one that failed still says why.
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied now, because setenv() may invalidate what getenv() returned. Later on, old just tells
    // whether the variable was set.
    const std::string kept = old ? old : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    fs::remove_all(cache);
    uifont::Atlas::prefetch(dir);
    uifont::Atlas pre;
    ASSERT_TRUE(pre.build(dir, uifont::cacheDir(), &why)) << why;
    sameAsBaked(pre);
    const std::string missing = (cache / "no-fonts").string();
    // The directory does not exist, so this prefetch has to fail. Nothing is reported here; the
    // build() that follows has to pass the reason on.
    uifont::Atlas::prefetch(missing);
    uifont::Atlas none;
    EXPECT_FALSE(none.build(missing, uifont::cacheDir(), &why));
    EXPECT_NE(why.find(missing), std::string::npos) << why;
    if (old)
        setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    fs::remove_all(cache);
}

TEST(UiFont, DecodesUtf8AndReplacesBrokenBytes) {
    struct Case {
        std::string in;
        std::vector<std::uint32_t> out;
    };
    // In the second row the payload bits of C3 and A9 give 3 * 64 + 0x29 = 0xE9. A broken byte
    // becomes one 0xFFFD and decoding goes on right after it: E2 wants a continuation byte but
    // meets 28, a plain bracket that is kept, and the stray A1 is replaced in turn.
    const Case cases[] = {
        {"Ab", {'A', 'b'}}, {"\xC3\xA9", {0xE9}},     {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xC3", {0xFFFD}}, {"\xFFx", {0xFFFD, 'x'}}, {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
    };
    for (const Case& c : cases) EXPECT_EQ(uifont::decodeUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

class UiTextLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(uifont::kDefaultDir) + "/" + uifont::kRegularFile))
            GTEST_SKIP() << "no DejaVu";
        // A static local is initialised once, so the atlas is baked a single time and stays valid
        // until the process ends. The lambda returns a value, which the fatal ASSERT macros do not
        // allow, hence ADD_FAILURE.
        static uifont::Atlas* shared = [] {
            auto* a = new uifont::Atlas();
            std::string why;
            if (!a->build(uifont::kDefaultDir, &why)) ADD_FAILURE() << why;
            return a;
        }();
        atlas = shared;
    }
    std::vector<uifont::Line> lay(const std::string& text, float maxWidth, bool wrap,
                                  bool bold = false, float fit = 1) {
        return uifont::layoutText(*atlas, {TextRun{text, bold, {}, 40}}, fit, maxWidth, wrap);
    }
    const uifont::Atlas* atlas = nullptr;
};

TEST_F(UiTextLayout, WrapsAtSpacesWithinTheWidth) {
    // Widths are measured with the layout code itself, so the rows hold whatever the installed
    // font's exact metrics are.
    const float word = uifont::blockSize(lay("driving", 0, false)).x;
    const float pair = uifont::blockSize(lay("keep keep", 0, false)).x;
    struct Case {
        const char* what;
        std::string text;
        float width;
        bool wrap;
        std::size_t lines;
    };
    // Five words at two a line give lines of 2, 2 and 1. The extra 1 in the width leaves room for
    // rounding.
    const Case cases[] = {
        {"no wrap: one line", "keep driving or go home", word * 2, false, 1},
        {"wrap: two words a line", "keep keep keep keep keep", pair + 1, true, 3},
        {"a newline always breaks", "one\ntwo", 0, false, 2},
        {"a word longer than the width stays whole", "driving", word * 0.5f, true, 1},
        {"room enough: one line", "go home", word * 4, true, 1},
    };
    for (const Case& c : cases) {
        const auto lines = lay(c.text, c.width, c.wrap);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        // Single lines are left out, since a word longer than the width is allowed to stick out.
        if (c.wrap && c.lines > 1) {
            for (const auto& l : lines) EXPECT_LE(l.width, c.width + 0.01f) << c.what;
        }
    }
    // Wrapped lines start at their own left edge.
    const auto lines = lay("keep keep keep keep keep", pair + 1, true);
    for (const auto& l : lines) EXPECT_NEAR(l.glyphs.front().x, 0.0f, 1.0f);
}

TEST_F(UiTextLayout, BoldIsWiderAndFitScales) {
    const float plain = uifont::blockSize(lay("Level complete", 0, false)).x;
    EXPECT_GT(uifont::blockSize(lay("Level complete", 0, false, true)).x, plain);
    EXPECT_NEAR(uifont::blockSize(lay("Level complete", 0, false, false, 0.5f)).x, plain * 0.5f,
                plain * 0.02f);
    EXPECT_NEAR(uifont::blockSize(lay("x", 0, false)).y, uifont::lineHeight(40), 0.01f);
}

// Text is laid out again only when what it looks like changes; what goes undrawn is dropped.
TEST_F(UiTextLayout, KeptLayoutsAreReusedUntilTheTextOrBoxChanges) {
    uifont::LayoutCache cache;
    const std::vector<TextRun> speed{TextRun{"42 km/h", true, {1, 1, 1, 1}, 40}};
    const Vec2 box{200, 60};
    const auto& first = cache.get(*atlas, speed, box, true, false);
    const auto direct = uifont::layoutText(*atlas, speed, 1.0f, box.x, false);
    ASSERT_EQ(first.lines.size(), direct.size());
    EXPECT_EQ(first.lines[0].width, direct[0].width);
    // Asking in each frame keeps the entry from being dropped at endFrame(), and the count of 1
    // shows that the first layout served all of them.
    for (int frame = 0; frame < 3; ++frame) {
        (void)cache.get(*atlas, speed, box, true, false);
        cache.endFrame();
    }
    EXPECT_EQ(cache.layoutsMade(), 1u);

    struct Change {
        const char* what;
        std::vector<TextRun> runs;
        Vec2 box;
        bool wrap;
    };
    // Each row departs from the first request in one respect. Splitting the runs counts as a
    // change though the text reads the same, and so does a new colour.
    const Change changes[] = {
        {"text", {TextRun{"43 km/h", true, {1, 1, 1, 1}, 40}}, box, false},
        {"weight", {TextRun{"42 km/h", false, {1, 1, 1, 1}, 40}}, box, false},
        {"colour", {TextRun{"42 km/h", true, {1, 0, 0, 1}, 40}}, box, false},
        {"size", {TextRun{"42 km/h", true, {1, 1, 1, 1}, 30}}, box, false},
        {"runs split",
         {TextRun{"42 ", true, {1, 1, 1, 1}, 40}, TextRun{"km/h", true, {1, 1, 1, 1}, 40}},
         box,
         false},
        {"box", speed, {100, 60}, false},
        {"wrap", speed, box, true},
    };
    std::size_t made = cache.layoutsMade();
    for (const Change& c : changes) {
        const auto& laid = cache.get(*atlas, c.runs, c.box, true, c.wrap);
        EXPECT_EQ(cache.layoutsMade(), ++made) << c.what;
        EXPECT_EQ(laid.fit, uifont::bestFit(*atlas, c.runs, Rect{0, 0, c.box.x, c.box.y}, c.wrap))
            << c.what;
    }
    // A too-narrow box shrinks the text, as drawing it always has.
    EXPECT_LT(cache.get(*atlas, speed, {60, 60}, true, false).fit, 1.0f);
    // The first call closes the frame in which the layouts above were asked for, the second a
    // frame that asked for none, and after that they are gone.
    cache.endFrame();
    cache.endFrame();
    EXPECT_EQ(cache.size(), 0u) << "two frames without drawing: nothing kept";
}

}  // namespace
}  // namespace ts
