#include "app/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ts {
namespace fs = std::filesystem;

static std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : ".";
}

std::string resolveDataDir(const std::string& given) {
    if (!given.empty()) return given;
    const char* x = std::getenv("XDG_DATA_HOME");
    if (x && *x == '/') return std::string(x) + "/tightspot";
    return home() + "/.local/share/tightspot";
}

std::string resolveSettingsPath() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    std::string base = (x && *x == '/') ? std::string(x) : home() + "/.config";
    return base + "/tightspot/settings.json";
}

bool ensurePrivateDir(const std::string& dir, std::string* why) {
    std::error_code ec;
    fs::path p(dir);
    if (p.has_parent_path() && !p.parent_path().empty()) fs::create_directories(p.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (why) *why = "not a folder";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        if (why) *why = std::string("cannot make it private: ") + std::strerror(errno);
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    return true;
}

std::string assetsDir() {
    if (const char* a = std::getenv("TIGHTSPOT_ASSETS"); a && *a) return a;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path share = exe.parent_path().parent_path() / "share" / "tightspot" / "assets";
        if (fs::is_directory(share, ec)) return share.string();
    }
    return std::string(TS_SOURCE_DIR) + "/assets";
}

}  // namespace ts
