#include <cstdio>

#include "app/captions.h"
#include "app/frame_stats.h"
#include "app/platform_setup.h"
#include "app/unsaved_notice.h"
#include "content/course.h"
#include "content/course_library.h"
#include "platform/engine/files.h"
#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "scenes/scenes.h"
#include "state/keys.h"

namespace ts {

void setupGame(PlatformContext& ctx) {
    const Options& o = ctx.options;
    if (ctx.window != nullptr) installFrameStats(ctx);
    if (ctx.window != nullptr) installUnsavedNotice(ctx);
    installCaptions(ctx);
    courseLibrary().setFolder(ctx.assetsDir + "/courses");
    const CourseResult r = courseLibrary().setOverride(o.course);

    int level = o.level;  // 1-based; 0: none asked for
    // A course file given on the command line is checked before anything starts, like a bad
    // option: one message naming the file, the field and the reason, and a non-zero exit.
    if (!o.course.empty()) {
        if (!r.ok()) {
            std::fprintf(stderr, "tightspot: %s\n", files::escapeControls(r.error).c_str());
            ctx.failCode = 2;
            return;
        }
        log::info("course {}: \"{}\" loaded", o.course, r.course->name);
        // The file stands in for the course of its own level; play that level.
        if (level == 0) level = r.course->levelNo + 1;
    }

    // Straight into a level: the same keys the menu and the store would have written.
    if (level > 0) {
        ctx.prefs.setInt(keys::kLevelNo, level - 1);
        ctx.prefs.setString(keys::kModeName, o.mode);
        if (o.vehicle >= 0) ctx.prefs.setInt(keys::kCurrentVehicle, o.vehicle);
        ctx.startScene = kLevelScene;
    }
    setupAutopilot(ctx);
    setupSoak(ctx);
}

}  // namespace ts
