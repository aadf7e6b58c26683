#pragma once
// A private folder under /tmp, removed with everything in it (modes restored first).

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace ts::test {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/tsrelXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        ::chmod(path.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const char* name) const { return (path / name).string(); }
};

}  // namespace ts::test
