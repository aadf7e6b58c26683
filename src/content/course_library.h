#pragma once
// Where the courses come from: the folder of NN.json files and the command line's --course file,
// which stands in for the course of its own "levelNo". The game sets it up once at start; the
// level scene, the demo, the autopilot and the route hint all ask it for a level's course.
// Safe to read from any thread (the route hint reads it from its worker).

#include <mutex>
#include <optional>
#include <string>

#include "content/course.h"

namespace ts {

class CourseLibrary {
  public:
    // Empty: $TIGHTSPOT_ASSETS/courses, else the source tree's assets/courses.
    void setFolder(std::string dir);
    std::string folder() const;

    // Reads the --course file once and returns what it read; an empty path clears it. A file
    // that doesn't load stands in for nothing.
    CourseResult setOverride(const std::string& path);

    // The course a level plays: the --course file when it is that level's, else NN.json.
    CourseResult load(int levelNo) const;
    // The bundled NN.json only (the menu's demo plays the shipped courses).
    CourseResult loadBundled(int levelNo) const;

  private:
    mutable std::mutex mutex_;
    std::string folder_;
    std::optional<CourseDef> override_;
};

// The game's one library.
CourseLibrary& courseLibrary();

// courseLibrary().load(levelNo) as a course; `error` (if given) gets the reason it failed.
std::optional<CourseDef> courseForLevel(int levelNo, std::string* error = nullptr);

}  // namespace ts
