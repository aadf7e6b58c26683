#include "content/course_library.h"

#include <cstdlib>

#include "content/course_reader.h"

namespace ts {

void CourseLibrary::setFolder(std::string dir) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(dir);
}

std::string CourseLibrary::folder() const {
    std::lock_guard lock(mutex_);
    if (!folder_.empty()) return folder_;
    if (const char* a = std::getenv("TIGHTSPOT_ASSETS"); a != nullptr && *a != '\0')
        return std::string(a) + "/courses";
    return std::string(TS_SOURCE_DIR) + "/assets/courses";
}

CourseResult CourseLibrary::setOverride(const std::string& path) {
    CourseResult r;
    if (!path.empty()) r = loadCourse(path);
    std::lock_guard lock(mutex_);
    override_ = r.course;
    return r;
}

CourseResult CourseLibrary::load(int levelNo) const {
    {
        std::lock_guard lock(mutex_);
        if (override_ && override_->levelNo == levelNo) return {override_, {}};
    }
    return loadBundled(levelNo);
}

CourseResult CourseLibrary::loadBundled(int levelNo) const {
    return loadCourse(folder() + "/" + courseFileName(levelNo));
}

CourseLibrary& courseLibrary() {
    static CourseLibrary library;
    return library;
}

std::optional<CourseDef> courseForLevel(int levelNo, std::string* error) {
    CourseResult r = courseLibrary().load(levelNo);
    if (!r.ok()) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    return std::move(*r.course);
}

}  // namespace ts
