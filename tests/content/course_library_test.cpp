// Which file a level reads: the --course file for its own level only, the bundled ones otherwise.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "content/course_library.h"
#include "content/course_reader.h"
#include "content/vehicles.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// Each test gets a directory named after the process id, so two runs at the same time don't write
// over each other's files. courseLibrary() keeps its override and folder from one call to the
// next, so TearDown clears the override before deleting the directory it may point into. It
// doesn't put the folder back: a test that calls setFolder has to do that itself.
struct LibraryFixture : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("ts_library_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        courseLibrary().setOverride("");
        fs::remove_all(dir);
    }
    // Level 4's bundled course under another name, written where the test wants it.
    std::string renamedLevel4(const std::string& name) {
        // Level numbers count from 0, so 3 is level 4. The source is whatever folder is set at the
        // time, so call this before setFolder points at the test directory.
        std::ifstream in(courseLibrary().folder() + "/" + courseFileName(3));
        nlohmann::json j = nlohmann::json::parse(in);
        j["name"] = name;
        const std::string path = (dir / (name + ".json")).string();
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path) << j.dump();
        return path;
    }
};

TEST_F(LibraryFixture, TheOverrideStandsInForItsOwnLevelOnly) {
    const CourseResult set = courseLibrary().setOverride(renamedLevel4("mine"));
    ASSERT_TRUE(set.ok()) << set.error;
    const CourseResult own = courseLibrary().load(3);
    ASSERT_TRUE(own.ok()) << own.error;
    EXPECT_EQ(own.course->name, "mine");
    const CourseResult bundled = courseLibrary().loadBundled(3);
    ASSERT_TRUE(bundled.ok()) << bundled.error;
    EXPECT_NE(bundled.course->name, "mine");
    // Index 4 is the next level up, which the override for index 3 must leave alone.
    std::optional<CourseDef> other = courseForLevel(4);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->levelNo, 4);

    // Cleared, the level reads its own file again.
    courseLibrary().setOverride("");
    EXPECT_NE(courseLibrary().load(3).course->name, "mine");
}

TEST_F(LibraryFixture, ABrokenOverrideIsReportedAndReplacesNothing) {
    const std::string path = (dir / "broken.json").string();
    // The text stops right after the colon, so it can't be parsed as JSON.
    std::ofstream(path) << "{\"name\": ";
    const CourseResult set = courseLibrary().setOverride(path);
    EXPECT_FALSE(set.ok());
    EXPECT_NE(set.error.find(path), std::string::npos) << set.error;
    EXPECT_TRUE(courseLibrary().load(3).ok());
}

TEST_F(LibraryFixture, AMissingLevelFileNamesTheFile) {
    const std::string before = courseLibrary().folder();
    courseLibrary().setFolder(dir.string());
    std::string error;
    EXPECT_FALSE(courseForLevel(0, &error).has_value());
    // Level 0 is looked up as 01.json: file names count from 1, level numbers from 0.
    EXPECT_NE(error.find((dir / "01.json").string()), std::string::npos) << error;
    courseLibrary().setFolder(before);
}

// A course is read and checked once per run; an edited file is read again.
TEST_F(LibraryFixture, EachFileIsReadOnceUntilItChanges) {
    const std::string before = courseLibrary().folder();
    // Both copies are made while the bundled folder is still set, since renamedLevel4 reads from
    // it.
    const std::string first = renamedLevel4("first"), edited = renamedLevel4("second, edited");
    fs::copy_file(first, dir / courseFileName(3));
    courseLibrary().setFolder(dir.string());
    // The count may already include files read by earlier tests, so only its growth is compared.
    const int read = courseLibrary().filesRead();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(courseLibrary().load(3).course->name, "first");
    EXPECT_EQ(courseLibrary().filesRead(), read + 1);

    // copy_file with no options fails if the target exists, so the old file goes first.
    fs::remove(dir / courseFileName(3));
    fs::copy_file(edited, dir / courseFileName(3));
    EXPECT_EQ(courseLibrary().load(3).course->name, "second, edited");
    EXPECT_EQ(courseLibrary().filesRead(), read + 2);
    // Broken, it says so each time rather than handing out the old course.
    std::ofstream(dir / courseFileName(3)) << "{\"name\": ";
    EXPECT_FALSE(courseLibrary().load(3).ok());
    EXPECT_FALSE(courseLibrary().load(3).ok());
    courseLibrary().setFolder(before);
}

TEST(VehicleTable, TheCoachIsTheLargestFootprintTheCoursesAreCheckedFor) {
    float longest = 0, widest = 0;
    // The longest and the widest vehicle are found separately, so they need not be the same one.
    for (int v = 0; v < kVehicleCount; ++v) {
        longest = std::max(longest, vehicleSpecs(v).length());
        widest = std::max(widest, vehicleSpecs(v).width());
    }
    EXPECT_FLOAT_EQ(longest, kCoachLength);
    EXPECT_FLOAT_EQ(widest, kCoachWidth);
    EXPECT_STREQ(vehicleInfo(kVehicleCount).name, vehicleInfo(0).name);  // out of range
    EXPECT_EQ(vehicleSpecs(-1).name, vehicleSpecs(0).name);
}

}  // namespace
}  // namespace ts
