#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/device/device.h"
#include "platform/engine/log.h"

extern char** environ;

namespace ts::device {

bool isOpenableLink(std::string_view url, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return fail("the link is empty");
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return fail("the link holds a control character");
    }
    if (url.front() == '-') return fail("the link starts with '-'");
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return fail("only https:// links are opened");
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return fail("only https:// links are opened");
    const std::string_view rest = url.substr(kScheme.size());
    const std::size_t hostEnd = rest.find_first_of("/?#");
    if (rest.substr(0, hostEnd).empty()) return fail("the link has no host");
    return true;
}

bool LinkOpener::open(const std::string& url) {
    std::string why;
    if (!isOpenableLink(url, &why)) {
        log::warning("Refused to open a link: {}", why);
        return false;
    }
    return launch(url);
}

bool RecordingLinkOpener::launch(const std::string& url) {
    log::info("Link not opened in this run: {}", url);
    opened_.push_back(url);
    return true;
}

SystemLinkOpener::SystemLinkOpener(std::string program) : program_(std::move(program)) {
}

SystemLinkOpener::~SystemLinkOpener() {
    reap(false);
}

void SystemLinkOpener::reap(bool wait) {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, wait ? 0 : WNOHANG);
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
    if (rc != 0) {
        log::error("Cannot start {} to open a link: {}", program_, std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

}  // namespace ts::device
