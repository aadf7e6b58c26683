/*
 * Works out where saved data, settings and bundled assets live, from environment variables with
 * fixed fallbacks. Each call reads the environment afresh and only builds a path; no folder is
 * created here.
 */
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
    // By the XDG rule a relative path is ignored, so only a value starting with a slash counts.
    if (x && *x == '/') return std::string(x) + "/tightspot";
    return home() + "/.local/share/tightspot";
}

std::string resolveSettingsPath() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    std::string base = (x && *x == '/') ? std::string(x) : home() + "/.config";
    return base + "/tightspot/settings.json";
}

std::string assetsDir() {
    if (const char* a = std::getenv("TIGHTSPOT_ASSETS"); a && *a) return a;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two parents up from the program: /usr/bin/tightspot gives /usr/share/tightspot/assets.
        fs::path share = exe.parent_path().parent_path() / "share" / "tightspot" / "assets";
        if (fs::is_directory(share, ec)) return share.string();
    }
    return std::string(TS_SOURCE_DIR) + "/assets";
}

}  // namespace ts
