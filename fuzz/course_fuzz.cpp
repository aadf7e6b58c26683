// Course files come from disk and from designers' tools: parseCourse must never throw or crash,
// and a course it accepts must be one the level builder can use without further checks.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/course.h"
#include "content/course_geometry.h"
#include "content/course_grid.h"
#include "content/course_reader.h"
#include "content/vehicles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ts::CourseResult r = ts::parseCourse(text, "fuzz.json");
    if (!r.ok()) {
        if (r.error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const ts::CourseDef& c = *r.course;
    if (!std::isfinite(c.groundSize.x) || !std::isfinite(c.groundSize.y)) std::abort();
    for (int v = 0; v < ts::kVehicleCount; ++v) {
        ts::Vec2 bay = c.goalSizeFor(v);
        if (!(bay.x > 0) || !(bay.y > 0)) std::abort();
    }
    // What design tools and the route check build on an accepted course.
    ts::CourseGrid g = ts::rasterizeCourse(c, 0.5f);
    if (g.nx < 0 || g.nz < 0) std::abort();
    ts::courseFloor(c, c.start.position);
    return 0;
}
