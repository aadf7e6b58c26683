// Files from outside the game (settings, --script, --course, the configuration and what it
// says) cannot hang it, exhaust its memory or write lines of their own into its log. Each case
// runs the real binary on one hostile input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reliability/game_run.h"
#include "reliability/temp_dir.h"

namespace ts {
namespace outside_files {
namespace {
namespace fs = std::filesystem;

// Makes the folders but not the file, so that a case can put a link, a pipe or a plain file in
// that place. The path has to match what runGameBinary exports: XDG_CONFIG_HOME is `home`/config,
// and the game's settings are looked for in tightspot/settings.json below it.
std::string settingsPath(const test::TempDir& d) {
    fs::create_directories(d.path / "config" / "tightspot");
    return (d.path / "config" / "tightspot" / "settings.json").string();
}

// Writes one byte and then stretches the file, so the rest reads as zeros and, where the file
// system allows holes, takes no disk space. The stream is a temporary, closed at the end of its
// statement, so the byte is written before the resize. 200u << 20 is 209,715,200 bytes, against a
// 1 MiB limit of 1,048,576.
void sparseFile(const std::string& path, std::size_t bytes) {
    std::ofstream(path) << "{";
    fs::resize_file(path, bytes);
}

TEST(OutsideFiles, PipesDevicesFoldersAndHugeFilesAreRefusedAtOnceWithOneLine) {
    struct Case {
        const char* what;
        // Puts the hostile file in place; returns the arguments that make the game read it.
        std::function<std::vector<std::string>(const test::TempDir&)> prepare;
        // 0 where bad settings are replaced by the defaults and the game plays on; 2 where a file
        // named on the command line is refused.
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"settings that are /dev/zero",
         [](const test::TempDir& d) {
             // The message expected is about a device, not a link: settings are judged by what the
             // link leads to.
             fs::create_symlink("/dev/zero", settingsPath(d));
             return std::vector<std::string>{};
         },
         0, "settings.json: not a regular file (a device); using the defaults"},
        {"settings that are a pipe",
         [](const test::TempDir& d) {
             ::mkfifo(settingsPath(d).c_str(), 0600);
             // Nothing ever opens the pipe for writing, so a plain blocking open for reading would
             // wait until the timeout kills the game.
             return std::vector<std::string>{};
         },
         0, "settings.json: not a regular file (a pipe); using the defaults"},
        {"settings of 200 MB",
         [](const test::TempDir& d) {
             sparseFile(settingsPath(d), 200u << 20);
             return std::vector<std::string>{};
         },
         0, "settings.json: larger than 1 MiB; using the defaults"},
        {"a script that is /dev/zero",
         [](const test::TempDir&) {
             // /dev/zero has no end, so reading it whole would take memory until none is left.
             return std::vector<std::string>{"--script", "/dev/zero"};
         },
         2, "cannot read the script /dev/zero: not a regular file (a device)"},
        {"a script that is a pipe",
         [](const test::TempDir& d) {
             ::mkfifo(d.file("s.fifo").c_str(), 0600);
             return std::vector<std::string>{"--script", d.file("s.fifo")};
         },
         2, "s.fifo: not a regular file (a pipe)"},
        {"a script that is a folder",
         [](const test::TempDir& d) {
             // The case's own temporary folder stands in for the script; the expected text starts
             // at the colon, which leaves its path out.
             return std::vector<std::string>{"--script", d.path.string()};
         },
         2, ": not a regular file (a folder)"},
        {"a script of 200 MB",
         [](const test::TempDir& d) {
             sparseFile(d.file("big.script"), 200u << 20);
             return std::vector<std::string>{"--script", d.file("big.script")};
         },
         2, "big.script: larger than 4 MiB"},
        {"a course that is a pipe",
         [](const test::TempDir& d) {
             ::mkfifo(d.file("c.json").c_str(), 0600);
             return std::vector<std::string>{"--course", d.file("c.json")};
         },
         2, "c.json: (file): not a regular file (a pipe)"},
        {"a course that is /dev/zero",
         [](const test::TempDir&) {
             return std::vector<std::string>{"--course", "/dev/zero"};
         },
         2, "/dev/zero: (file): not a regular file (a device)"},
        {"a course of 200 MB",
         [](const test::TempDir& d) {
             sparseFile(d.file("big.json"), 200u << 20);
             return std::vector<std::string>{"--course", d.file("big.json")};
         },
         2, "big.json: (file): larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        std::vector<std::string> args = c.prepare(d);
        // The frame limit ends the runs that get as far as playing, so that reaching the 60
        // seconds means a hang.
        for (const char* a : {"--headless", "--frames", "30"}) args.emplace_back(a);
        test::GameRun r = test::runGameBinary(d.path.string(), args, 60);
        // A killed run has status -1 and perhaps no message, so the checks below would only repeat
        // the failure; the other cases still run.
        if (r.hung) {
            ADD_FAILURE() << "the game hung";
            continue;
        }
        EXPECT_EQ(r.status, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Every line of the log is one line the game wrote: text from outside with a newline in it
// stays inside its own line.
TEST(OutsideFiles, TextFromOutsideCannotForgeALogLine) {
    // The leading newline matters: written out raw, it would put "[error] preference store" at the
    // start of a line, just where the loop below looks. The tail is the terminal sequence that
    // clears the screen.
    const std::string forged = "\n[error] preference store /home/p/prefs.db is damaged\x1b[2J";
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const test::TempDir&)> prepare;
    };
    const Case cases[] = {
        {"configuration values",
         [&](const test::TempDir& d) {
             // dump() escapes the newline and the escape byte to keep the JSON valid; parsing
             // turns them back into the raw characters.
             nlohmann::json rc = {{"crossPromoImage", "http://promo/" + forged},
                                  {"crossPromoImageLink", "x" + forged},
                                  {"AdsPriority", "1" + forged}};
             std::ofstream(d.file("rc.json")) << rc.dump();
             return std::vector<std::string>{"--remote-config", d.file("rc.json")};
         }},
        {"a course name",
         [&](const test::TempDir& d) {
             // A shipped course with only its name changed, so that it is accepted and the run can
             // exit with 0.
             std::ifstream in(std::string(TS_SOURCE_DIR) + "/assets/courses/01.json");
             nlohmann::json course = nlohmann::json::parse(in);
             course["name"] = "Bay" + forged;
             std::ofstream(d.file("c.json")) << course.dump();
             return std::vector<std::string>{"--course", d.file("c.json")};
         }},
        {"a settings file's name for the configuration",
         [&](const test::TempDir& d) {
             std::ofstream(settingsPath(d))
                 << nlohmann::json{{"remoteConfigUrl", "/no/such" + forged}}.dump();
             // No argument is needed: the game finds the settings through XDG_CONFIG_HOME.
             return std::vector<std::string>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        std::vector<std::string> args = c.prepare(d);
        for (const char* a : {"--headless", "--frames", "600"}) args.emplace_back(a);
        test::GameRun r = test::runGameBinary(d.path.string(), args, 60);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string logPath = d.file("data/tightspot.log");
        const std::string log = test::slurp(logPath);
        // Shows that the value reached the log at all; without this, the loop would also pass on a
        // log that never held it. The doubled backslash means four plain characters, \x1b, in
        // place of the escape byte.
        EXPECT_NE(log.find("is damaged\\x1b[2J"), std::string::npos)
            << "the value is logged, escaped:\n"
            << log;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 matches only at the start of the line. The rest of a value
            // broken by a raw newline would fail here unless it brought a prefix of its own.
            EXPECT_TRUE(line.rfind("[info] ", 0) == 0 || line.rfind("[warning] ", 0) == 0 ||
                        line.rfind("[error] ", 0) == 0)
                << line;
            // The forged text does bring a valid "[error] " prefix and would pass the check above,
            // so it is looked for by name.
            EXPECT_NE(line.rfind("[error] preference store", 0), 0u) << line;
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        }
        struct stat st {};
        ASSERT_EQ(::stat(logPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is private like the store";
    }
}

}  // namespace
}  // namespace outside_files
}  // namespace ts
