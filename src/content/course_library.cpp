/*
 * Finds, reads and keeps courses by file path. A load first looks at the override, then at the
 * bundled file, whose kept result is used as long as the file's stamp matches. One mutex guards
 * the folder, the override and the cache, and it is held only for those short looks, not while a
 * course file is read and parsed.
 */
#include "content/course_library.h"

#include <sys/stat.h>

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
    // A path that is empty or fails to load leaves no course here, so either clears an earlier
    // override.
    override_ = r.course;
    return r;
}

CourseResult CourseLibrary::load(int levelNo) const {
    {
        std::lock_guard lock(mutex_);
        if (override_ && override_->levelNo == levelNo) return {override_, {}};
    }
    // Called after the lock is released: folder() takes the same mutex, which isn't recursive, so
    // holding it here would deadlock.
    return loadBundled(levelNo);
}

CourseResult CourseLibrary::loadBundled(int levelNo) const {
    return loadFile(folder() + "/" + courseFileName(levelNo));
}

CourseResult CourseLibrary::loadFile(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return loadCourse(path);  // says why it can't be read
    const Stamp stamp{
        static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(path);
        if (it != cache_.end() && it->second.stamp == stamp) return it->second.result;
    }
    // Read outside the lock: two threads asking for the same new file both read it, and the
    // results are the same.
    CourseResult r = loadCourse(path);
    std::lock_guard lock(mutex_);
    ++filesRead_;
    // Failures are kept too, so a broken file isn't parsed again until its stamp changes.
    cache_[path] = Cached{stamp, r};
    return r;
}

int CourseLibrary::filesRead() const {
    std::lock_guard lock(mutex_);
    return filesRead_;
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
