#include "app/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/engine/files.h"

namespace ts {

namespace {

// mkdir -p with 0700 for every folder it makes; folders already there are left as they are.
bool makeFolders(const std::string& dir, std::string* why) {
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            // A parent we may not write to can still hold the folder itself.
            struct stat st {};
            if (at < dir.size() && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            *why = std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

DataFolder prepareDataFolder(const std::string& dir) {
    DataFolder f;
    if (dir.empty()) {
        f.why = "no folder given";
        return f;
    }
    if (!makeFolders(dir, &f.why)) return f;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        f.why = std::strerror(errno);
        return f;
    }
    if (!S_ISDIR(st.st_mode)) {
        f.why = "not a folder";
        return f;
    }
    if (::access(dir.c_str(), R_OK | X_OK) != 0) {
        f.why = std::strerror(errno);
        return f;
    }
    f.readOnly = ::access(dir.c_str(), W_OK) != 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        f.warning = "the data folder " + dir +
                    " may be written by other users; the game's own files in it stay private";
    f.ok = true;
    return f;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool DataFolderLock::acquire(const std::string& dir, bool readOnly, long* holder,
                             std::string* why) {
    *holder = 0;
    const std::string path = dir + "/tightspot.lock";
    std::string reason;
    fd_ = files::openPrivate(path, readOnly ? O_RDONLY : (O_RDWR | O_CREAT), &reason);
    if (fd_ < 0) {
        // A read-only run saves nothing, so it has nothing to guard: a lock file it may not
        // read (another user's) or that is not there does not stop it.
        if (readOnly) return true;
        *why = path + ": " + reason;
        return false;
    }
    struct flock lk {};
    lk.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lk) != 0) {
        const int err = errno;
        struct flock who {};
        who.l_type = F_WRLCK;
        who.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_GETLK, &who) == 0 && who.l_type != F_UNLCK) *holder = who.l_pid;
        ::close(fd_);
        fd_ = -1;
        if (err != EAGAIN && err != EACCES) {
            *why = path + ": " + std::strerror(err);
        }
        return false;
    }
    if (!readOnly) {
        // For people looking at the folder; the lock itself is what counts.
        char pid[32];
        const int n = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid, static_cast<std::size_t>(n), 0) != n) {
            // The lock holds all the same.
        }
    }
    return true;
}

}  // namespace ts
