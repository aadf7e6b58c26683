// The game from outside, started on odd data folders: nothing outside the folder is touched,
// a folder's mode is never changed, a read-only folder still plays, two games never share one
// folder, and a signal or a file size limit ends or spares it cleanly. Each case runs the
// real binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/prefs/prefs.h"
#include "reliability/game_run.h"
#include "reliability/temp_dir.h"

namespace ts {
namespace data_folder {
namespace {
namespace fs = std::filesystem;

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

void seedSave(const std::string& data, int coins) {
    fs::create_directories(data);
    auto s = SqlitePrefStore::open(data + "/prefs.db");
    s->setInt("playerCoins", coins);
    s->setInt("purchasedVehicle2", 1);
    ASSERT_TRUE(s->flush());
}

int coinsIn(const std::string& data) {
    return SqlitePrefStore::open(data + "/prefs.db")->getInt("playerCoins");
}

TEST(DataFolderFromOutside, OddFoldersStartWithOneLineAndTouchNothingOutside) {
    struct Case {
        const char* what;
        // Sets the folder up; returns a command prefix to run the game with.
        std::function<std::string(const test::TempDir&)> prepare;
        const char* says;  // the one line about it, on stderr
        std::function<void(const test::TempDir&, const test::GameRun&)> check;
    };
    const Case cases[] = {
        {"an existing shared folder",
         [](const test::TempDir& d) {
             fs::create_directory(d.path / "data");
             ::chmod(d.file("data").c_str(), 01777);
             return std::string();
         },
         "may be written by other users",
         [](const test::TempDir& d, const test::GameRun&) {
             EXPECT_EQ(modeOf(d.file("data")), 01777u) << "the folder's mode was changed";
             EXPECT_EQ(modeOf(d.file("data/prefs.db")), 0600u);
             EXPECT_EQ(modeOf(d.file("data/tightspot.log")), 0600u);
         }},
        {"a read-only folder",
         [](const test::TempDir& d) {
             seedSave(d.file("data"), 1600);
             // Root writes anywhere; the game runs as nobody, for whom the folder is read-only.
             ::chmod(d.path.c_str(), 0755);
             ::chmod(d.file("data").c_str(), 0555);
             ::chmod(d.file("data/prefs.db").c_str(), 0644);
             return std::string(
                 ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
         },
         "progress will not be saved",
         [](const test::TempDir& d, const test::GameRun& r) {
             EXPECT_NE(r.out.find("\"key\":\"playerCoins\",\"type\":\"int\",\"value\":1600"),
                       std::string::npos)
                 << "the saved game is played:\n"
                 << r.out;
             ::chmod(d.file("data").c_str(), 0700);
             EXPECT_EQ(coinsIn(d.file("data")), 1600);
         }},
        {"a link to a file outside in place of the log",
         [](const test::TempDir& d) {
             fs::create_directory(d.path / "data");
             fs::create_directory(d.path / "outside");
             std::ofstream(d.file("outside/log")) << "keep me\n";
             ::chmod(d.file("outside/log").c_str(), 0644);
             fs::create_symlink(d.file("outside/log"), d.file("data/tightspot.log"));
             return std::string();
         },
         "tightspot.log: a symbolic link, which is not followed",
         [](const test::TempDir& d, const test::GameRun&) {
             EXPECT_EQ(test::slurp(d.file("outside/log")), "keep me\n");
             EXPECT_EQ(modeOf(d.file("outside/log")), 0644u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        const std::string prefix = c.prepare(d);
        test::GameRun r = test::runGameBinary(
            d.path.string(), {"--headless", "--frames", "120", "--dump-prefs"}, 60, prefix);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count(r.err, c.says), 1) << r.err;
        c.check(d, r);
    }
}

bool waitForStart(const std::string& home, pid_t pid) {
    for (int i = 0; i < 600; ++i) {
        if (test::slurp(home + "/data/tightspot.log").find("scene loaded") != std::string::npos)
            return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// One game holds its folder for the whole run; a second one is turned away naming it, and may
// start once the first has gone.
TEST(DataFolderFromOutside, ASecondGameOnTheSameFolderIsTurnedAway) {
    test::TempDir d;
    seedSave(d.file("data"), 1300);
    const pid_t first = test::startGameBinary(d.path.string(), {"--headless"});
    ASSERT_TRUE(waitForStart(d.path.string(), first)) << test::slurp(d.file("stderr.txt"));
    ::kill(first, SIGSTOP);  // a paused game holds its folder all the same

    test::TempDir other;
    test::GameRun second = test::runGameBinary(
        other.path.string(), {"--headless", "--frames", "30", "--data-dir", d.file("data")}, 60);
    ::kill(first, SIGCONT);
    EXPECT_EQ(second.status, 3) << second.err;
    EXPECT_NE(second.err.find("is in use by process " + std::to_string(first)), std::string::npos)
        << second.err;

    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
    test::GameRun after = test::runGameBinary(
        other.path.string(), {"--headless", "--frames", "30", "--data-dir", d.file("data")}, 60);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(coinsIn(d.file("data")), 1300);
}

// A signal to stop ends the frame loop: the store is flushed and closed, the log says why.
TEST(DataFolderFromOutside, StopSignalsEndTheGameCleanly) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        test::TempDir d;
        const pid_t game = test::startGameBinary(d.path.string(), {"--headless", "--level", "2"});
        ASSERT_TRUE(waitForStart(d.path.string(), game)) << test::slurp(d.file("stderr.txt"));
        ::kill(game, sig);
        int status = 0;
        ::waitpid(game, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed at once by the signal: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_NE(test::slurp(d.file("data/tightspot.log")).find(": saving and quitting"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(d.file("data/prefs.db-wal"))) << "the store was not closed";
        EXPECT_EQ(SqlitePrefStore::open(d.file("data/prefs.db"))->getInt("levelNo"), 1);
    }
}

// A file size limit turns a write past it into an error, as a full disk does; the game plays
// on and says so once.
TEST(DataFolderFromOutside, AFileSizeLimitFailsTheWriteInsteadOfKillingTheGame) {
    // At 0 even the lock file's first write fails (and so does the stderr file: no line to read).
    for (const char* limit : {"ulimit -f 8;", "ulimit -f 0;"}) {
        SCOPED_TRACE(limit);
        test::TempDir d;
        test::GameRun r = test::runGameBinary(
            d.path.string(), {"--headless", "--frames", "300", "--level", "3"}, 60, limit);
        EXPECT_EQ(r.status, 0) << r.err;
        if (std::string(limit) != "ulimit -f 0;") {
            EXPECT_EQ(count(r.err, "[error] preference store"), 1) << r.err;
        }
    }
}

// What the game writes for the player is private like the saved game, the soak's table too.
TEST(DataFolderFromOutside, TheLogAndTheSoakReportAreCreatedPrivate) {
    test::TempDir d;
    test::GameRun r = test::runGameBinary(
        d.path.string(), {"--headless", "--soak", "1", "--soak-report", d.file("report.tsv")}, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(d.file("report.tsv")), 0600u);
    EXPECT_EQ(modeOf(d.file("data/tightspot.log")), 0600u);
    EXPECT_EQ(modeOf(d.file("data/prefs.db")), 0600u);
}

}  // namespace
}  // namespace data_folder
}  // namespace ts
