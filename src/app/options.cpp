/*
 * Turns the command line into an Options value, or into an exit code when no game should run.
 * parseOptions() binds options to fields, lets CLI11 parse and check them, then fills in what
 * depends on whether an option was given. parseWindowSize() serves both --size here and the saved
 * windowSize setting in game.cpp, so the two accept the same text.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "content/course.h"
#include "content/vehicles.h"

namespace ts {

// Writes width and height only on success, so a refused text leaves the caller's values alone;
// `why` may be null.
bool parseWindowSize(const std::string& text, int& width, int& height, std::string* why) {
    constexpr int kMin = 200, kMax = 16384;
    const auto x = text.find('x');
    // Takes the whole piece or nothing: in "1280x720x2" the second side is "720x2", where
    // from_chars stops at the x, short of the end. Five digits are enough for kMax and cannot
    // overflow an int. A minus sign does parse, and the range check below then refuses it.
    auto side = [](std::string_view d, int& out) {
        if (d.empty() || d.size() > 5) return false;
        const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), out);
        return ec == std::errc() && end == d.data() + d.size();
    };
    int w = 0, h = 0;
    if (x == std::string::npos || !side(std::string_view(text).substr(0, x), w) ||
        !side(std::string_view(text).substr(x + 1), h)) {
        if (why) *why = "\"" + text + "\" is not WIDTHxHEIGHT in pixels (as in 1280x720)";
        return false;
    }
    if (w < kMin || h < kMin || w > kMax || h > kMax) {
        if (why)
            *why = "\"" + text + "\": each side must be " + std::to_string(kMin) + " to " +
                   std::to_string(kMax) + " pixels";
        return false;
    }
    width = w;
    height = h;
    return true;
}

ParseResult parseOptions(int argc, char** argv) {
    // The options write into `o` by reference while app.parse() runs, and a field whose option is
    // absent keeps its default from Options.
    Options o;
    CLI::App app{"Tight Spot: park the car, touch nothing.", "tightspot"};
    app.set_version_flag("--version", std::string("tightspot ") + TS_VERSION);
    app.add_flag("--fullscreen", o.fullscreen, "start in fullscreen");
    app.add_flag("--headless", o.headless, "no window, no audio, fixed frame time");
    app.add_flag("--offscreen", o.offscreen, "render with a real GL context but no display");
    auto* dt = app.add_option("--dt", o.dt,
                              "fixed frame time in seconds (headless and offscreen runs: 1/60)")
                   ->check(CLI::Range(0.0001, 1.0));
    app.add_option("--frames", o.frames, "quit after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--scene", o.scene, "start in the named scene");
    app.add_option("--level", o.level,
                   "start straight in level N (1 to " + std::to_string(kLevelCount) + ")")
        ->check(CLI::Range(1, kLevelCount));
    app.add_option("--mode", o.mode, "mode of --level: city or modern")
        ->check(CLI::IsMember({"city", "modern"}));
    // Levels count from 1 and vehicles from 0, so kLevelCount is accepted above but kVehicleCount
    // is refused here.
    app.add_option("--vehicle", o.vehicle,
                   "vehicle of --level (0 to " + std::to_string(kVehicleCount - 1) + ")")
        ->check(CLI::Range(0, kVehicleCount - 1));
    app.add_option("--course", o.course, "play a course file from anywhere");
    app.add_option("--screenshot", o.screenshot,
                   "write a PNG of the last frame (needs a window or --offscreen)");
    app.add_flag("--autopilot", o.autopilot, "let the autopilot drive the level");
    app.add_option("--data-dir", o.dataDir, "folder for the saved game, analytics and log");
    app.add_flag("--offline", o.offline, "act as if there were no network");
    app.add_option("--ads", o.ads, "ad network: house, none or fail")
        ->check(CLI::IsMember({"house", "none", "fail"}));
    app.add_option("--remote-config", o.remoteConfig,
                   "remote configuration source: https://, file:// or a path; wins over the "
                   "remoteConfigUrl setting");
    app.add_option("--seed", o.seed, "seed of the game's random numbers");
    app.add_option("--script", o.script, "replay timed actions from FILE");
    app.add_flag("--dump-prefs", o.dumpPrefs,
                 "print every stored preference as JSON lines at exit");
    app.add_flag("--dump-ui", o.dumpUi,
                 "print, at exit, the window size, every shown control (name, screen rectangle "
                 "in pixels, enabled) and every ad on screen (kind, rectangle) as JSON lines");
    std::string size;
    app.add_option("--size", size,
                   "window size WxH in pixels, also of --offscreen and --headless runs "
                   "(default: the windowSize setting, else 1280x720)")
        ->check([](const std::string& v) {
            // A check returns an empty string to accept and the message to refuse. The numbers are
            // thrown away here and parsed again once the whole command line has passed.
            int w = 0, h = 0;
            std::string why;
            return parseWindowSize(v, w, h, &why) ? std::string() : why;
        });
    app.add_flag(
        "--state-hash", o.stateHash,
        "print a hash of the stored preferences and the player's vehicle placement at exit");
    app.add_flag("--startup-profile", o.startupProfile,
                 "write the time to the first frame, phase by phase, to the log");
    auto* soak = app.add_option("--soak", o.soak,
                                "the autopilot plays N levels in a row (every course, both modes, "
                                "vehicles varied) with the network flapping and ad loads failing; "
                                "one line per level, a summary, non-zero exit if any level is lost")
                     ->check(CLI::Range(1, 100000));
    app.add_option("--soak-report", o.soakReport,
                   "--soak: also write the per-level table (memory curve included) to FILE")
        ->needs(soak);
    auto* adFail = app.add_option("--ad-fail-rate", o.adFailRate,
                                  "share of ad loads that fail with an error, seeded by --seed "
                                  "(default 0; --soak: 0.2)")
                       ->check(CLI::Range(0.0, 1.0));
    auto* flap = app.add_option("--network-flap", o.networkFlap,
                                "switch the network off and on every SECONDS of game time "
                                "(default 0: never; --soak: 7)")
                     ->check(CLI::Range(0.0, 3600.0));
    // excludes() looks names up among the options added so far, so this has to follow them; an
    // unknown name throws here, outside the try block below.
    for (const char* other : {"--level", "--course", "--autopilot", "--scene", "--script"})
        soak->excludes(other);
    app.footer(
        "Settings: $XDG_CONFIG_HOME/tightspot/settings.json (every key: docs/settings.md).\n"
        "Saved game and log: $XDG_DATA_HOME/tightspot, or --data-dir. See also: man 6 tightspot.");
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must come first, or --help would end as an error with code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::fputs(app.help().c_str(), stdout);
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tightspot: %s\nRun 'tightspot --help' for the options.\n", e.what());
        return {std::nullopt, 2};
    }
    // Tells a --dt that equals the default from none at all: the session in game.cpp uses the
    // fixed step whenever this is set, even with a window.
    o.dtGiven = dt->count() > 0;
    if (!size.empty()) parseWindowSize(size, o.width, o.height, nullptr);
    // Soak defaults apply only to options left out: --soak 5 --ad-fail-rate 0 keeps 0, while
    // --soak 5 alone gets 0.2 and a network flap of 7 seconds.
    if (o.soak > 0) {
        if (adFail->count() == 0) o.adFailRate = 0.2;
        if (flap->count() == 0) o.networkFlap = 7.0;
    }
    return {o, 0};
}

}  // namespace ts
