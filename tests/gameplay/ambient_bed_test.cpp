// Each course sounds like its place: the shown course plays its theme's loop, the hidden ones
// stay silent.

#include <gtest/gtest.h>

#include <set>

#include "content/course_library.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "scenes/ambient_bed.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

TEST(AmbientBed, EveryThemeHasItsOwnLoop) {
    std::set<std::string> seen;
    for (GroundTheme t : {GroundTheme::Asphalt, GroundTheme::Concrete, GroundTheme::Grass,
                          GroundTheme::Harbour, GroundTheme::Rooftop, GroundTheme::Depot}) {
        SCOPED_TRACE(toString(t));
        ClipRef c = clips::get(ambientClipFor(t));
        // ASSERT rather than EXPECT, because the lines below read through the clip and a theme
        // without one would crash them.
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->loops);
        seen.insert(c->name);
    }
    // The set keeps one entry per name, so two themes sharing a clip would leave five or fewer.
    EXPECT_EQ(seen.size(), 6u);
}

TEST(AmbientBed, TheShownCoursePlaysItsThemesLoop) {
    for (int level : {0, 12, 19}) {  // asphalt, depot, harbour
        SCOPED_TRACE(level);
        BuiltLevelWorld built;
        TestWorld& world = built.world;
        ASSERT_NE(startBuiltLevel(world, level, 0), nullptr);
        const std::optional<CourseDef> def = courseForLevel(level);
        ASSERT_TRUE(def);
        int playing = 0;
        for (const AudioSource* a : world.engine.findObjectsOfType<AudioSource>(true)) {
            // Only sources that are really playing count, so a hidden course may own an "ambient"
            // object as long as it makes no sound.
            if (a->gameObject().name() != "ambient" || !a->isPlaying()) continue;
            ++playing;
            EXPECT_EQ(a->clip, clips::get(ambientClipFor(def->theme)));
        }
        // Two would mean a hidden course is heard as well, and zero that the shown one is silent.
        EXPECT_EQ(playing, 1);
    }
}

}  // namespace
}  // namespace ts::test
