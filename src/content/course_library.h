#pragma once
// Where the courses come from: the folder of NN.json files and the command line's --course file,
// which stands in for the course of its own "levelNo". The game sets it up once at start; the
// level scene, the demo, the autopilot and the route hint all ask it for a level's course.
// Safe to read from any thread (the route hint reads it from its worker). Each file is read and
// checked once per run: later loads hand out the course kept from the first, until the file's
// size or modification time changes (an edited course is read again).

#include <cstdint>
#include <map>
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

    // How many times a course file has been read and checked (the cache's test reads it).
    int filesRead() const;

  private:
    // What a file looked like when it was read: a change to any of these reads it again.
    struct Stamp {
        std::uint64_t size = 0, inode = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Cached {
        Stamp stamp;
        CourseResult result;
    };
    CourseResult loadFile(const std::string& path) const;

    mutable std::mutex mutex_;
    std::string folder_;
    std::optional<CourseDef> override_;
    mutable std::map<std::string, Cached> cache_;
    mutable int filesRead_ = 0;
};

// The game's one library.
CourseLibrary& courseLibrary();

// courseLibrary().load(levelNo) as a course; `error` (if given) gets the reason it failed.
std::optional<CourseDef> courseForLevel(int levelNo, std::string* error = nullptr);

}  // namespace ts
