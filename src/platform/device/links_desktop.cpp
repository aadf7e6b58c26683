/*
 * Opens a link by starting a helper program and not waiting for it. Child ids are kept, and each
 * launch and the destructor collect those that have ended, which would otherwise stay as zombies.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/device/device.h"
#include "platform/engine/log.h"

extern char** environ;

namespace ts::device {

SystemLinkOpener::SystemLinkOpener(std::string program) : program_(std::move(program)) {
}

SystemLinkOpener::~SystemLinkOpener() {
    reap(false);
}

void SystemLinkOpener::reap(bool wait) {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, wait ? 0 : WNOHANG);
        // ECHILD means there is no such child to wait for, so the id goes; a result of 0 means it
        // still runs.
        if (r == *it || (r < 0 && errno == ECHILD))
            it = children_.erase(it);
        else
            ++it;
    }
}

bool SystemLinkOpener::launch(const std::string& url) {
    reap(false);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The helper gets no terminal input from us.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::string program = program_;
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        log::error("Cannot start {} to open a link: {}", program_, std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

}  // namespace ts::device
