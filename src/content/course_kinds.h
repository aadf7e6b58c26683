#pragma once
// The kinds of props and obstacles a course may hold, one row each in course_reader.cpp: the
// name course files use, the fields the kind reads (and its reader), its footprint rules and
// whether it stands in a route's way. The level builder keeps one builder per kind
// (scenes/course_builder.cpp); a prop's behaviour is its component in gameplay/props.h.

#include <span>
#include <string>
#include <string_view>

#include "content/course.h"

namespace ts {

// One JSON object as the reader sees it (course_reader.cpp).
class CourseFields;

struct PropKind {
    PropType type;
    const char* name;
    // Its own fields, besides "type", "name", "yaw" and those the flags below add.
    std::span<const std::string_view> fields;
    bool positioned;  // reads "position" (a pedestrian stands where its path begins)
    bool sized;       // reads a required "size", the moving body
    bool triggered;   // reads a required "trigger"
    // Solid: stands in the way, so the placement rules keep it off the start and the goal bay
    // and the route grid blocks it; `post` > 0: only a post of that half size is (a lamp).
    bool solid;
    float post;
    bool slides;  // blocks where `travel` takes it as well (a pusher)
    // Reads the kind's own fields after the common ones; false once something failed.
    bool (*read)(CourseFields& fields, PropDef& prop);
};
std::span<const PropKind> propKinds();
const PropKind& propKind(PropType type);

struct ObstacleKind {
    ObstacleType type;
    const char* name;
    Vec3 size;  // the size when the file gives none; zero: the file must give one
};
std::span<const ObstacleKind> obstacleKinds();
const ObstacleKind& obstacleKind(ObstacleType type);

// "a, b, c": every kind's name, for messages.
std::string propKindNames();
std::string obstacleKindNames();

}  // namespace ts
