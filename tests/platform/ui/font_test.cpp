#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/font.h"
#include "platform/ui/ui_renderer.h"

namespace ts {
namespace {

TEST(UiFont, MissingFileNamesThePathAndThePackage) {
    std::string why;
    EXPECT_EQ(UiRenderer::create("/nonexistent/fonts", &why), nullptr);
    EXPECT_EQ(why, uifont::missingMessage("/nonexistent/fonts/DejaVuSans.ttf"));
    EXPECT_NE(why.find("/nonexistent/fonts/DejaVuSans.ttf"), std::string::npos);
    EXPECT_NE(why.find("fonts-dejavu-core"), std::string::npos);
}

TEST(UiFont, DamagedFileIsRefusedWithItsPath) {
    const auto dir = std::filesystem::temp_directory_path() / "ts_font_test";
    std::filesystem::create_directories(dir);
    for (const char* f : {uifont::kRegularFile, uifont::kBoldFile}) {
        std::FILE* out = std::fopen((dir / f).c_str(), "wb");
        std::fputs("not a font", out);
        std::fclose(out);
    }
    uifont::Atlas atlas;
    std::string why;
    EXPECT_FALSE(atlas.build(dir.string(), &why));
    EXPECT_NE(why.find((dir / uifont::kRegularFile).string()), std::string::npos) << why;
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
    EXPECT_FALSE(atlas.face(false).glyph(' ').hasBitmap);
    EXPECT_GT(atlas.face(false).glyph(' ').advance, 0.0f);
    // Anything not baked shows as a question mark rather than nothing.
    EXPECT_EQ(atlas.face(false).glyph(0x4E2D).advance, atlas.face(false).glyph('?').advance);
}

TEST(UiFont, DecodesUtf8AndReplacesBrokenBytes) {
    struct Case {
        std::string in;
        std::vector<std::uint32_t> out;
    };
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xC3", {0xFFFD}},
        {"\xFFx", {0xFFFD, 'x'}},
        {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
    };
    for (const Case& c : cases) EXPECT_EQ(uifont::decodeUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ts
