#pragma once
// The course reader: JSON text to a checked CourseDef. Strict, as course.h describes: a course
// that loads is one the level builder can build; errors read "FILE: FIELD: reason".

#include <string>
#include <string_view>

#include "content/course.h"

namespace ts {

// Never throws, for any input.
CourseResult parseCourse(std::string_view text, const std::string& sourceName);
CourseResult loadCourse(const std::string& path);

}  // namespace ts
