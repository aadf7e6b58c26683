#include <cstdio>

#include "app/platform_setup.h"
#include "platform/engine/log.h"
#include "scenes/course.h"

namespace ts {

void setupGame(PlatformContext& ctx) {
    // A course file given on the command line is checked before anything starts, like a bad
    // option: one message naming the file, the field and the reason, and a non-zero exit.
    if (!ctx.options.course.empty()) {
        CourseResult r = loadCourse(ctx.options.course);
        if (!r.ok()) {
            std::fprintf(stderr, "tightspot: %s\n", r.error.c_str());
            ctx.failCode = 2;
            return;
        }
        log::info("course {}: \"{}\" loaded", ctx.options.course, r.course->name);
    }
}

}  // namespace ts
