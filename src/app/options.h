#pragma once
// The command line.

#include <optional>
#include <string>

namespace ts {

struct Options {
    bool fullscreen = false;
    bool headless = false;
    bool offscreen = false;
    double dt = 1.0 / 60.0;
    bool dtGiven = false;
    long long frames = -1;  // run until quit
    std::string scene;
    int level = 0;  // 1-based; 0 = none
    std::string mode = "city";
    int vehicle = -1;
    std::string course;
    std::string screenshot;
    bool autopilot = false;
    std::string dataDir;
    bool offline = false;
    std::string ads = "house";
    std::string remoteConfig;
    unsigned long long seed = 1;
    std::string script;
    bool dumpPrefs = false;
    bool stateHash = false;
};

struct ParseResult {
    std::optional<Options> options;  // empty: exit with `exitCode`
    int exitCode = 0;
};

// Parses argv; prints --help, --version or one clear error message itself.
ParseResult parseOptions(int argc, char** argv);

}  // namespace ts
