// The final pose against the bay, the stars it earns, and the bests kept per level and mode.

#include <gtest/gtest.h>

#include "gameplay/parking_score.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

TEST(ParkingScore, PoseToStars) {
    struct Case {
        FinalPose pose;
        int stars;
    };
    const Case cases[] = {
        {{0.00f, 0.0f, 2.0f, 0, 30}, 3},  // clean, slow, straight
        {{0.30f, 5.0f, 6.0f, 0, 30}, 3},  // on every limit of three
        {{0.31f, 0.0f, 2.0f, 0, 30}, 2},  // a little off centre
        {{0.00f, 5.5f, 2.0f, 0, 30}, 2},  // a little crooked
        {{0.00f, 0.0f, 7.0f, 0, 30}, 2},  // a little fast
        {{0.00f, 0.0f, 2.0f, 1, 30}, 2},  // one touch
        {{0.60f, 8.0f, 10.0f, 1, 30}, 2}, {{0.00f, 0.0f, 2.0f, 2, 30}, 1},  // two touches
        {{0.00f, 0.0f, 35.0f, 0, 9}, 1},                                    // flat out
        {{0.70f, 0.0f, 2.0f, 0, 30}, 1},                                    // half out of the lines
        {{0.00f, 20.0f, 2.0f, 0, 30}, 1},                                   // across the bay
    };
    for (const Case& c : cases)
        EXPECT_EQ(starsFor(c.pose), c.stars)
            << c.pose.offset << " m " << c.pose.headingError << " deg " << c.pose.entryKmh
            << " km/h " << c.pose.contacts << " touches";
}

TEST(ParkingScore, MeasuresOffsetAcrossTheBayAndHeadingEitherWayRound) {
    struct Case {
        Vec2 bay;
        float bayYaw;
        Vec2 car;
        float carYaw;
        float offset, heading;
    };
    const Case cases[] = {
        {{0, 30}, 0, {0, 27}, 0, 0, 0},          // along the centre line: no offset
        {{0, 30}, 0, {0.5f, 31}, 4, 0.5f, 4},    // to the right, turned right
        {{0, 30}, 0, {-0.5f, 31}, -4, 0.5f, 4},  // to the left, turned left
        {{0, 30}, 0, {0.2f, 29}, 178, 0.2f, 2},  // tail in
        {{10, 5}, 90, {8, 5.3f}, 450, 0.3f, 0},  // a bay facing +X; a yaw a turn over
        {{10, 5}, 90, {8, 5}, 270, 0, 0},        // the other way in
        {{0, 0}, 180, {0, 0}, 90, 0, 90},        // square across
        {{0, 0}, 350, {0, 0}, 10, 0, 20},        // across the 0/360 seam
    };
    for (const Case& c : cases) {
        const FinalPose p = measurePose(c.bay, c.bayYaw, c.car, c.carYaw);
        EXPECT_NEAR(p.offset, c.offset, 1e-4f) << c.car.x << "," << c.car.y << " " << c.carYaw;
        EXPECT_NEAR(p.headingError, c.heading, 1e-3f)
            << c.car.x << "," << c.car.y << " " << c.carYaw;
    }
}

TEST(ParkingScore, KeepsTheBestStarsAndTimePerLevelAndMode) {
    TestWorld w;
    saveBest("city", 4, 2, 40.0f);
    EXPECT_EQ(w.prefs.getInt("cityBestStars4"), 2);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("cityBestTime4"), 40.0f);
    saveBest("city", 4, 1, 30.0f);  // fewer stars, but quicker: each best on its own
    EXPECT_EQ(bestStars("city", 4), 2);
    EXPECT_FLOAT_EQ(*bestTime("city", 4), 30.0f);
    saveBest("city", 4, 3, 50.0f);
    EXPECT_EQ(bestStars("city", 4), 3);
    EXPECT_FLOAT_EQ(*bestTime("city", 4), 30.0f);
    // Modes and levels apart.
    EXPECT_EQ(bestStars("modern", 4), 0);
    EXPECT_FALSE(bestTime("modern", 4));
    EXPECT_EQ(bestStars("city", 5), 0);
    // No mode (a level started from elsewhere): nothing kept.
    const std::size_t keys = w.prefs.size();
    saveBest("", 4, 3, 10.0f);
    EXPECT_EQ(w.prefs.size(), keys);
    // A hand-edited value out of range reads inside it.
    w.prefs.setInt("modernBestStars2", 9);
    EXPECT_EQ(bestStars("modern", 2), 3);
    EXPECT_EQ(keys::bestStars(keys::kModeModern, 12), "modernBestStars12");
    EXPECT_EQ(keys::bestTime(keys::kModeCity, 1), "cityBestTime1");
}

TEST(ParkingScore, FormatsTimes) {
    EXPECT_EQ(formatLapTime(0), "0:00.0");
    EXPECT_EQ(formatLapTime(65.34f), "1:05.3");
    EXPECT_EQ(formatLapTime(59.96f), "1:00.0");
}

}  // namespace
}  // namespace ts::test
