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
    bool dumpUi = false;
    // --size WxH: the window (or the headless screen) in pixels; 0 when not given.
    int width = 0, height = 0;
    bool stateHash = false;
    bool startupProfile = false;
    // --soak N: the autopilot plays N levels in a row under the faults below.
    int soak = 0;
    std::string soakReport;
    // Injected faults. Under --soak they default to 0.2 and 7 s; otherwise to none.
    double adFailRate = 0;   // share of ad loads that fail with an error
    double networkFlap = 0;  // seconds of game time between network off and on; 0: steady
};

struct ParseResult {
    std::optional<Options> options;  // empty: exit with `exitCode`
    int exitCode = 0;
};

// "WxH" (as in 1280x720), each side 200 to 16384 pixels; false with the reason in `why`.
bool parseWindowSize(const std::string& text, int& width, int& height, std::string* why);

// Parses argv; prints --help, --version or one clear error message itself.
ParseResult parseOptions(int argc, char** argv);

}  // namespace ts
