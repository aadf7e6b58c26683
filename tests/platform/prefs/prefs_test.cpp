// The preference store: absent values, types, persistence, damage and crashes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {
namespace fs = std::filesystem;

// A fresh directory for each test, removed with everything in it when the test's scope ends, so no
// store finds files left by another.
struct TempDir {
    fs::path path;
    TempDir() {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char tmpl[] = "/tmp/tsprefsXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code does not throw when removal fails, which matters inside
        // a destructor.
        fs::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
};

TEST(Prefs, AbsentKeysReadZeroAndHasKeyIgnoresTheType) {
    MemoryPrefStore s;
    s.setInt("i", 7);
    s.setFloat("f", 0.5f);
    s.setString("s", "city");
    struct Case {
        const char* key;
        bool has;
        std::int32_t i;
        float f;
        const char* str;
    };
    // A read of the wrong type gives that type's absent value, as if the key were missing.
    const Case cases[] = {
        {"i", true, 7, 0.0f, ""},        {"f", true, 0, 0.5f, ""},  {"s", true, 0, 0.0f, "city"},
        {"missing", false, 0, 0.0f, ""}, {"I", false, 0, 0.0f, ""},  // keys are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.hasKey(c.key), c.has);
        EXPECT_EQ(s.getInt(c.key), c.i);
        EXPECT_EQ(s.getFloat(c.key), c.f);
        EXPECT_EQ(s.getString(c.key), c.str);
    }
}

TEST(Prefs, SqliteKeepsValuesAcrossReopenInPrivateFiles) {
    TempDir d;
    const std::string path = d.file("prefs.db");
    {
        auto s = SqlitePrefStore::open(path);
        s->setInt("playerCoins", 1000);
        s->setFloat("music", 0.25f);
        s->setString("modeName", "modern");
        // Quotes and SQL in both key and value must come back as plain text, which shows that
        // neither is run as part of a statement.
        s->setString("it's", "a 'quote'; DROP TABLE prefs; --");
        EXPECT_TRUE(s->commit());
        s->setInt("playerCoins", 1300);  // not committed: a crash here loses only this
        // The inner scope ends after this flush, so the first store is closed before the file is
        // inspected and reopened.
        EXPECT_TRUE(s->flush());
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Read and write for the owner only; the mask drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    auto s = SqlitePrefStore::open(path);
    EXPECT_EQ(s->getInt("playerCoins"), 1300);
    EXPECT_FLOAT_EQ(s->getFloat("music"), 0.25f);
    EXPECT_EQ(s->getString("modeName"), "modern");
    EXPECT_EQ(s->getString("it's"), "a 'quote'; DROP TABLE prefs; --");
    EXPECT_TRUE(s->movedAside().empty());
}

TEST(Prefs, ADamagedFileIsMovedAsideWithOneErrorAndTheStoreStartsEmpty) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"garbage",
         [](const std::string& p) { std::ofstream(p) << "this is not a database at all"; }},
        {"zeros", [](const std::string& p) { std::ofstream(p) << std::string(8192, '\0'); }},
        {"truncated", [](const std::string& p) { fs::resize_file(p, 1500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const std::string path = d.file("prefs.db");
        {
            auto s = SqlitePrefStore::open(path);
            // Enough keys to make the file well over the 1500 bytes that the truncated case keeps.
            for (int i = 0; i < 200; ++i) s->setInt("k" + std::to_string(i), i);
            s->flush();
        }
        // SQLite could restore pages from a leftover write-ahead log, so both side files go before
        // the main file is damaged.
        fs::remove(path + "-wal");
        fs::remove(path + "-shm");
        c.damage(path);
        // Capturing starts only now, so the count covers the reopening alone.
        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        EXPECT_EQ(cap.countLevel(log::Level::Error), 1);
        EXPECT_FALSE(s->movedAside().empty());
        EXPECT_TRUE(fs::exists(s->movedAside()));
        EXPECT_EQ(s->size(), 0u);
        s->setInt("fresh", 1);
        EXPECT_TRUE(s->flush());
        // Opens the file a second time while s is still open, so the value must come from disk and
        // not from the store's memory.
        EXPECT_EQ(SqlitePrefStore::open(path)->getInt("fresh"), 1);
    }
}

TEST(Prefs, FailedWritesAreReportedOnceAndKeptForTheNextCommit) {
    MemoryPrefStore s;
    log::LogCapture cap;
    s.failWrites(true);
    s.setInt("a", 1);
    EXPECT_FALSE(s.commit());
    s.setInt("b", 2);
    EXPECT_FALSE(s.commit());
    // Two commits failed, but the second adds no further error to the log.
    EXPECT_EQ(cap.countLevel(log::Level::Error), 1);
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(s.getInt("b"), 2) << "the game plays on with what it has";
    s.failWrites(false);
    // This one commit covers both a and b, as the failed ones left them pending.
    EXPECT_TRUE(s.commit());
    EXPECT_FALSE(s.dirty());
}

// A child keeps committing two keys together and tells us after each commit; we kill it at a
// random moment. The reopened store must hold a completed commit: both keys equal, never older
// than the last commit the child reported.
TEST(Prefs, KilledMidCommitLeavesTheLastCompletedCommit) {
    TempDir d;
    const std::string path = d.file("prefs.db");
    // A fixed seed gives the same series of delays in every run, though where the child is when
    // killed still varies.
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this block except by _exit or the kill, so it does not go on to
        // run the rest of the test as a second copy.
        if (pid == 0) {
            ::close(fds[0]);
            log::setStderrEnabled(false);
            auto s = SqlitePrefStore::open(path);
            // Carries on from the stored number, so the values keep rising over the eight rounds
            // that share this file.
            int base = s->getInt("a");
            for (int i = base + 1;; ++i) {
                s->setInt("a", i);
                s->setString("b", std::to_string(i));
                // The exit codes 3 and 4 tell a failed commit from a failed write in the status
                // printed below.
                if (!s->commit()) ::_exit(3);
                // Written only after the commit returned, so the parent never hears of a number
                // that was not committed.
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
            }
        }
        ::close(fds[1]);
        // Let the child commit once before the clock starts, however slow the machine is.
        int last = 0, v = 0;
        ASSERT_EQ(::read(fds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
        ::usleep(1000 + rng() % 20000);
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &v, sizeof v) == sizeof v) last = v;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;

        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        EXPECT_EQ(cap.countLevel(log::Level::Error), 0);
        EXPECT_EQ(std::to_string(s->getInt("a")), s->getString("b")) << "a mixed commit";
        // Newer is allowed, since the kill can fall between a commit and its report. With 41
        // reported last, a stored 42 is fine and a stored 40 is a loss.
        EXPECT_GE(s->getInt("a"), last) << "a reported commit was lost";
    }
}

}  // namespace
}  // namespace ts
