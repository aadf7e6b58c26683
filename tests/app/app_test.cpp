// The command line, replay scripts and the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "app/data_folder.h"
#include "app/game.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/script.h"

namespace ts {
namespace {

// Runs the option parser on a made-up command line, with the program name in front as in a real
// argv. The output streams are captured and dropped so that usage and error text stays out of the
// test log.
ParseResult parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tightspot");
    std::vector<char*> argv;
    // The pointers refer to the strings' own storage, so args must not grow or change between here
    // and the parse. That is why the program name is inserted first.
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    ParseResult r = parseOptions(static_cast<int>(argv.size()), argv.data());
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return r;
}

// A refused command line gives no options and exit code 2. The bad values cover an unknown flag, a
// non-number, a zero time step, a level one past the accepted 30, unknown names and a flag whose
// value is missing.
TEST(CommandLine, BadOptionsExitWithCodeTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},          {"--frames", "ten"}, {"--dt", "0"},      {"--level", "31"},
        {"--mode", "desert"}, {"--ads", "maybe"},  {"--vehicle", "7"}, {"--frames"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b[0]);
        ParseResult r = parse(b);
        EXPECT_FALSE(r.options.has_value());
        EXPECT_EQ(r.exitCode, 2);
    }
    ParseResult ok = parse({"--headless", "--dt", "0.02", "--frames", "5", "--level", "30",
                            "--mode", "modern", "--dump-prefs"});
    ASSERT_TRUE(ok.options.has_value());
    EXPECT_TRUE(ok.options->headless);
    EXPECT_TRUE(ok.options->dtGiven);
    EXPECT_EQ(ok.options->frames, 5);
    EXPECT_EQ(ok.options->level, 30);
    // These flags also return no options, since there is no game to run, but with exit code 0. A
    // caller must therefore take the exit code from the result and not treat missing options as an
    // error.
    for (const char* flag : {"--help", "--version"}) {
        ParseResult r = parse({flag});
        EXPECT_FALSE(r.options.has_value());
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(CommandLine, WindowSize) {
    struct Case {
        const char* text;
        int w, h;  // 0: refused
    };
    // The accepted and refused pairs fix the limits: width 200 passes and 199 does not, height
    // 16384 passes and 16385 does not. The form is strict too, with a lower-case x, no sign, no
    // leading space and nothing after the height. The last row has a number too large for an int.
    const Case cases[] = {
        {"1280x720", 1280, 720},   {"1080x1920", 1080, 1920},
        {"200x16384", 200, 16384}, {"199x720", 0, 0},
        {"1280x16385", 0, 0},      {"1280", 0, 0},
        {"1280x", 0, 0},           {"x720", 0, 0},
        {"1280X720", 0, 0},        {"-1280x720", 0, 0},
        {"1280x720x3", 0, 0},      {" 1280x720", 0, 0},
        {"99999999999x1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both start at 0 and must still be 0 after a refusal. For "1280x16385" the valid width
        // must not be written just because it was read first.
        int w = 0, h = 0;
        std::string why;
        EXPECT_EQ(parseWindowSize(c.text, w, h, &why), c.w > 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // The reason is filled in exactly when the text is refused.
        EXPECT_EQ(why.empty(), c.w > 0) << why;
        ParseResult r = parse({"--size", c.text});
        ASSERT_EQ(r.options.has_value(), c.w > 0);
        if (r.options)
            EXPECT_EQ(std::pair(r.options->width, r.options->height), std::pair(c.w, c.h));
        else
            EXPECT_EQ(r.exitCode, 2);
    }
    // A width of 0 stands for no size given, which is how the game knows to fall back on the saved
    // setting.
    ParseResult none = parse({"--headless"});
    ASSERT_TRUE(none.options);
    EXPECT_EQ(none.options->width, 0);
}

// --size, else the saved windowSize, else 1280x720; --dump-ui shows the screen it ran on.
TEST(CommandLine, SizeAndDumpUi) {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tsappXXXXXX";
    const std::filesystem::path root = ::mkdtemp(tmpl);
    std::filesystem::create_directories(root / "config" / "tightspot");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // that, old serves only to tell a variable that was set from one that was not.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    auto run = [&](const char* settings, int w, int h) {
        // The stream is a temporary, so the file is closed and flushed at the end of this
        // statement, before runGame reads it. Opening it also truncates the settings of the
        // previous run.
        std::ofstream(root / "config" / "tightspot" / "settings.json") << settings;
        Options o;
        o.headless = true;
        o.frames = 3;
        o.scene = "Main Menu";
        o.dumpUi = true;
        o.width = w;
        o.height = h;
        o.dataDir = (root / "data").string();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runGame(o), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        return std::pair(::testing::internal::GetCapturedStdout(), err);
    };
    // A size from the options wins over the saved one: 1080x1920 is reported although the settings
    // say 800x600.
    auto [out, err] = run(R"({"windowSize": "800x600"})", 1080, 1920);
    EXPECT_EQ(out.substr(0, out.find('\n')), R"({"ui":"window","w":1080.0,"h":1920.0})");
    EXPECT_NE(out.find(R"({"ui":"control","name":"garagePanel","x":)"), std::string::npos) << out;
    std::tie(out, err) = run(R"({"windowSize": "800x600"})", 0, 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), R"({"ui":"window","w":800.0,"h":600.0})");
    // A saved size that cannot be parsed does not stop the game. It runs at 1280x720 and names the
    // bad value on stderr.
    std::tie(out, err) = run(R"({"windowSize": "huge"})", 0, 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), R"({"ui":"window","w":1280.0,"h":720.0})");
    EXPECT_NE(err.find("windowSize: \"huge\" is not WIDTHxHEIGHT"), std::string::npos) << err;
    // The environment belongs to the whole test process, so the variable is put back, or removed
    // if it was not set before, for the tests that follow.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root);
}

TEST(CommandLine, SoakBringsItsFaultsAndExcludesASingleLevel) {
    // Without --soak nothing is injected; with it the faults default on; given, they win.
    struct Case {
        std::vector<std::string> args;
        int soak;
        double adFailRate, networkFlap;
    };
    // The third row matters most: an explicit 0 must turn a fault off under --soak. The parser
    // therefore has to know whether an option was given and cannot take 0 as a sign that it was
    // left out.
    const Case ok[] = {
        {{"--headless"}, 0, 0.0, 0.0},
        {{"--soak", "30"}, 30, 0.2, 7.0},
        {{"--soak", "5", "--ad-fail-rate", "0", "--network-flap", "0"}, 5, 0.0, 0.0},
        {{"--soak", "5", "--ad-fail-rate", "0.5", "--soak-report", "r.tsv"}, 5, 0.5, 7.0},
        {{"--network-flap", "3"}, 0, 0.0, 3.0},
        {{"--ad-fail-rate", "1"}, 0, 1.0, 0.0},
    };
    for (const Case& c : ok) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        ParseResult r = parse(c.args);
        ASSERT_TRUE(r.options.has_value());
        EXPECT_EQ(r.options->soak, c.soak);
        EXPECT_DOUBLE_EQ(r.options->adFailRate, c.adFailRate);
        EXPECT_DOUBLE_EQ(r.options->networkFlap, c.networkFlap);
    }
    // A soak run accepts no single level, autopilot, course or script beside it, and its report
    // option needs --soak. The failure rate has to lie from 0 to 1, both ends included, and the
    // flap time may not be negative.
    const std::vector<std::vector<std::string>> bad = {
        {"--soak", "0"},
        {"--soak", "x"},
        {"--soak", "3", "--level", "2"},
        {"--soak", "3", "--autopilot"},
        {"--soak", "3", "--course", "c.json"},
        {"--soak", "3", "--script", "s.txt"},
        {"--soak-report", "r.tsv"},
        {"--ad-fail-rate", "1.5"},
        {"--ad-fail-rate", "-0.1"},
        {"--network-flap", "-1"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b[0] + " " + (b.size() > 1 ? b[1] : "") + (b.size() > 2 ? " " + b[2] : ""));
        ParseResult r = parse(b);
        EXPECT_FALSE(r.options.has_value());
        EXPECT_EQ(r.exitCode, 2);
    }
}

TEST(Script, ParsesEveryActionAndRefusesBadLinesWithTheirNumber) {
    ScriptParse p = parseScript(
        "# a comment\n"
        "0.5 click garagePanel\n"
        "\n"
        "0.25 key down Space   # trailing comment\n"
        "1 key up Space\n"
        "2 pointer down 10 20.5\n"
        "2 pointer move 11 21\n"
        "2 pointer up 11 21\n"
        "3 network off\n"
        "4 network on\n"
        "9 quit\n");
    ASSERT_TRUE(p.ok()) << p.error;
    // Comments and blank lines produce no action, so eleven lines give nine. Sorted by time they
    // run 0.25, 0.5, 1, then three at 2, then 3, 4 and 9, which puts the pointer-down action at
    // index 3.
    ASSERT_EQ(p.actions.size(), 9u);
    EXPECT_EQ(p.actions[0].kind, ScriptAction::Kind::KeyDown);  // sorted by time
    EXPECT_EQ(p.actions[1].name, "garagePanel");
    EXPECT_EQ(p.actions[4].kind, ScriptAction::Kind::PointerMove);  // stable among equal times
    EXPECT_FLOAT_EQ(p.actions[3].y, 20.5f);

    const std::pair<const char*, const char*> bad[] = {
        {"click garagePanel", "1:"}, {"0 click", "1:"},          {"\n\n1 jump", "3:"},
        {"1 key sideways A", "1:"},  {"1 pointer down 1", "1:"}, {"1 pointer down x 2", "1:"},
        {"-1 quit", "1:"},           {"nan quit", "1:"},         {"1 network maybe", "1:"},
        {"1 quit now", "1:"},
    };
    for (auto [text, prefix] : bad) {
        SCOPED_TRACE(text);
        ScriptParse r = parseScript(text);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
        // One bad line discards the whole script, so a caller never plays the part before the
        // mistake.
        EXPECT_TRUE(r.actions.empty());
    }
}

TEST(DataFolder, IsCreatedPrivateAndAFolderThatCannotBeMadeStopsTheGame) {
    char tmpl[] = "/tmp/tsappXXXXXX";
    std::filesystem::path root = ::mkdtemp(tmpl);
    std::string dir = (root / "a" / "tightspot").string();
    const DataFolder f = prepareDataFolder(dir);
    ASSERT_TRUE(f.ok) << f.why;
    struct stat st {};
    // Both levels are new, and both must be open to the owner alone. Checking the parent as well
    // catches a change that sets the mode only on the last folder.
    for (const std::string& made : {(root / "a").string(), dir}) {
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700) << made;
    }

    Options o;
    o.headless = true;
    o.frames = 1;
    o.dataDir = "/dev/null/tightspot";  // under a file: cannot exist
    ::testing::internal::CaptureStderr();
    // A folder that cannot be made ends the run with code 1, and the message names the path so
    // that the user can tell which setting to change.
    EXPECT_EQ(runGame(o), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/dev/null/tightspot"), std::string::npos);

    // A real headless run leaves a private store behind.
    o.dataDir = (root / "data").string();
    // The run has to last long enough to load the main menu, which the check on the log below
    // confirms.
    o.frames = 240;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runGame(o), 0);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("scene loaded: Main Menu"), std::string::npos);
    ASSERT_EQ(::stat((root / "data" / "prefs.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ts
