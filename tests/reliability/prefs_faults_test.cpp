// I/O faults under the preference store: a read-only data folder, a full disk, and damaged or
// odd files beside the ones the prefs tests already cover. Each must give one clear error, let
// the game play on with what it has, and lose nothing already committed.
//
// CI runs as root, where chmod doesn't stop writes; the read-only cases therefore run in a child
// that first drops to an unprivileged user. A full disk is RLIMIT_FSIZE in a child, with SIGXFSZ
// ignored so that the write fails with EFBIG as it would with ENOSPC.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "reliability/temp_dir.h"

namespace ts {
namespace {
namespace fs = std::filesystem;

// Runs `body` in a child; what it returns (empty: all well) comes back as the result.
std::string inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        log::setStderrEnabled(false);
        std::string r = body();
        if (::write(fds[1], r.data(), r.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died (status " + std::to_string(status) + ") after: " + out;
    return out;
}

#define CHECK_IN_CHILD(cond)                                        \
    do {                                                            \
        if (!(cond)) return std::string("failed: ") + #cond + "\n"; \
    } while (0)

void seed(const std::string& path) {
    auto s = SqlitePrefStore::open(path);
    for (int i = 0; i < 50; ++i) s->setInt("k" + std::to_string(i), i);
    s->setString("modeName", "city");
    ASSERT_TRUE(s->flush());
}

std::string checkSeeded(const PrefStore& s) {
    for (int i = 0; i < 50; ++i)
        if (s.getInt("k" + std::to_string(i)) != i)
            return "k" + std::to_string(i) + " lost (" + std::to_string(s.size()) + " keys)\n";
    if (s.getString("modeName") != "city") return "modeName lost\n";
    return {};
}

bool dropPrivileges() {
    if (::geteuid() != 0) return true;
    return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() == 65534;
}

std::string joined(const log::LogCapture& cap) {
    std::string out;
    for (const std::string& t : cap.texts()) out += t + "\n";
    return out;
}

int errorsAndWarnings(const log::LogCapture& cap) {
    return cap.countLevel(log::Level::Error) + cap.countLevel(log::Level::Warning);
}

TEST(PrefsFaults, AReadOnlyDataFolderKeepsTheValuesWithOneError) {
    test::TempDir d;
    const std::string path = d.file("prefs.db");
    seed(path);
    ASSERT_FALSE(fs::exists(path + "-wal")) << "a clean close leaves no journal";
    ::chmod(path.c_str(), 0444);
    ::chmod(d.path.c_str(), 0555);
    std::string r = inChild([&]() -> std::string {
        CHECK_IN_CHILD(dropPrivileges());
        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        if (auto bad = checkSeeded(*s); !bad.empty()) return bad + joined(cap);
        // The game plays on: what it sets reads back, and every frame's commit fails quietly.
        s->setInt("levelNo", 7);
        for (int frame = 0; frame < 120; ++frame) s->commit();
        CHECK_IN_CHILD(!s->flush());
        CHECK_IN_CHILD(s->getInt("levelNo") == 7);
        CHECK_IN_CHILD(cap.countLevel(log::Level::Error) == 1);
        CHECK_IN_CHILD(errorsAndWarnings(cap) == 1);
        CHECK_IN_CHILD(s->movedAside().empty());
        return {};
    });
    EXPECT_EQ(r, "");
    ::chmod(d.path.c_str(), 0700);
    auto s = SqlitePrefStore::open(path);
    EXPECT_EQ(checkSeeded(*s), "");
    EXPECT_FALSE(s->hasKey("levelNo"));
}

TEST(PrefsFaults, AFullDiskFailsTheCommitOnceKeepsTheOldSaveAndRecovers) {
    for (bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "space comes back" : "the game quits on a full disk");
        test::TempDir d;
        const std::string path = d.file("prefs.db");
        seed(path);
        std::string r = inChild([&]() -> std::string {
            log::LogCapture cap;
            auto s = SqlitePrefStore::open(path);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit full = old;
            full.rlim_cur = 64 * 1024;  // the seeded files are smaller; 4 MB won't fit
            CHECK_IN_CHILD(::setrlimit(RLIMIT_FSIZE, &full) == 0);
            s->setString("replay", std::string(4 << 20, 'x'));
            s->setInt("k0", 1000);
            for (int frame = 0; frame < 120; ++frame) CHECK_IN_CHILD(!s->commit());
            CHECK_IN_CHILD(!s->healthy());
            CHECK_IN_CHILD(s->getInt("k0") == 1000);
            CHECK_IN_CHILD(cap.countLevel(log::Level::Error) == 1);
            CHECK_IN_CHILD(errorsAndWarnings(cap) <= 2);
            if (!recover) return {};
            CHECK_IN_CHILD(::setrlimit(RLIMIT_FSIZE, &old) == 0);
            CHECK_IN_CHILD(s->commit());
            CHECK_IN_CHILD(s->healthy());
            CHECK_IN_CHILD(cap.countLevel(log::Level::Error) == 1);
            return {};
        });
        EXPECT_EQ(r, "");
        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        EXPECT_EQ(cap.countLevel(log::Level::Error), 0);
        EXPECT_EQ(s->getInt("k0"), recover ? 1000 : 0) << "a whole commit or none of it";
        EXPECT_EQ(s->hasKey("replay"), recover);
        if (recover) {
            EXPECT_EQ(s->getString("replay").size(), 4u << 20);
        } else {
            EXPECT_EQ(checkSeeded(*s), "");
        }
    }
}

// Odd files next to (or instead of) the store that the damaged-file cases don't reach.
TEST(PrefsFaults, OddFilesOpenWithAtMostOneErrorAndKeepWhatWasCommitted) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> fault;
        bool keepsValues;
        int errors;
    };
    const Case cases[] = {
        // A crash right after creating the file leaves it empty: a new store, not damage.
        {"an empty file", [](const std::string& p) { fs::resize_file(p, 0); }, false, 0},
        // The journal is only ever ahead of a checkpointed file; a garbage one is ignored.
        {"a garbage journal",
         [](const std::string& p) { std::ofstream(p + "-wal") << std::string(5000, 'g'); }, true,
         0},
        {"a zeroed journal",
         [](const std::string& p) { std::ofstream(p + "-wal") << std::string(40000, '\0'); }, true,
         0},
        {"a folder where the file should be",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        const std::string path = d.file("prefs.db");
        seed(path);
        c.fault(path);
        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        EXPECT_EQ(cap.countLevel(log::Level::Error), c.errors) << joined(cap);
        if (c.keepsValues) {
            EXPECT_EQ(checkSeeded(*s), "");
        }
        // Playing on: values set now read back whether or not they can be saved.
        s->setInt("levelNo", 3);
        for (int frame = 0; frame < 60; ++frame) s->commit();
        EXPECT_EQ(s->getInt("levelNo"), 3);
        EXPECT_LE(errorsAndWarnings(cap), c.errors + 1) << joined(cap);
        EXPECT_EQ(cap.countLevel(log::Level::Error), c.errors) << joined(cap);
    }
}

std::string fileText(const std::string& path) {
    std::stringstream ss;
    ss << std::ifstream(path, std::ios::binary).rdbuf();
    return ss.str();
}

// Links in the data folder point outside it: at a file of the system, at nothing, at another
// player's save. Whatever the store does, the target stays as it was and is never read.
TEST(PrefsFaults, LinksInTheDataFolderAreNeverFollowed) {
    struct Case {
        const char* what;
        const char* link;  // the name in the data folder that is a link
        enum Target { SystemFile, Missing, OtherSave } target;
        bool keepsOwnSave;  // the real prefs.db is there and is read (never written)
    };
    const Case cases[] = {
        {"the store links to a system file", "prefs.db", Case::SystemFile, false},
        {"the store links to nothing", "prefs.db", Case::Missing, false},
        {"the store links to another player's save", "prefs.db", Case::OtherSave, false},
        {"the journal links to a system file", "prefs.db-wal", Case::SystemFile, true},
        {"the shared-memory file links to another save", "prefs.db-shm", Case::OtherSave, true},
        {"the old journal links to nothing", "prefs.db-journal", Case::Missing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        fs::create_directory(d.path / "data");
        fs::create_directory(d.path / "elsewhere");
        const std::string path = d.file("data/prefs.db");
        std::string target = d.file("elsewhere/passwd");
        if (c.target == Case::SystemFile) {
            std::ofstream(target) << "root:x:0:0:root:/root:/bin/bash\n";
            ::chmod(target.c_str(), 0644);
        } else if (c.target == Case::Missing) {
            target = d.file("elsewhere/none.db");
        } else {
            target = d.file("elsewhere/prefs.db");
            auto other = SqlitePrefStore::open(target);
            other->setInt("playerCoins", 9999);
            ASSERT_TRUE(other->flush());
        }
        if (c.keepsOwnSave) seed(path);
        const std::string before = fileText(target);
        struct stat was {};
        ::stat(target.c_str(), &was);
        fs::create_symlink(target, d.file((std::string("data/") + c.link).c_str()));

        log::LogCapture cap;
        {
            auto s = SqlitePrefStore::open(path);
            EXPECT_EQ(cap.countLevel(log::Level::Error), 1) << joined(cap);
            EXPECT_NE(joined(cap).find(d.file((std::string("data/") + c.link).c_str()) +
                                       " is a symbolic link"),
                      std::string::npos)
                << joined(cap);
            EXPECT_EQ(s->getInt("playerCoins"), 0) << "another player's save was read";
            if (c.keepsOwnSave) {
                EXPECT_EQ(checkSeeded(*s), "");
            }
            s->setInt("playerCoins", 5);
            for (int frame = 0; frame < 30; ++frame) s->commit();
            EXPECT_FALSE(s->flush());
            EXPECT_EQ(s->getInt("playerCoins"), 5) << "the game plays on";
            EXPECT_EQ(cap.countLevel(log::Level::Error), 1) << joined(cap);
        }
        if (c.target == Case::Missing) {
            EXPECT_FALSE(fs::exists(target)) << "a store was made where the link points";
        } else {
            EXPECT_EQ(fileText(target), before) << "the file outside was written";
            struct stat now {};
            ::stat(target.c_str(), &now);
            EXPECT_EQ(now.st_mode, was.st_mode) << "the file outside changed its mode";
        }
        if (c.keepsOwnSave) {
            fs::remove(d.file((std::string("data/") + c.link).c_str()));
            EXPECT_EQ(checkSeeded(*SqlitePrefStore::open(path)), "") << "the own save was lost";
        }
    }
}

// Only damage is damage. A store that cannot be used for another reason stays where it is,
// untouched, and is all there once the reason is gone.
TEST(PrefsFaults, AStoreThatCannotBeUsedForAnotherReasonIsKeptAsItIs) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> inChildFault;  // applied in the child
        std::function<void(const test::TempDir&, const std::string&)> outsideFault;
        bool readsValues;
    };
    const Case cases[] = {
        {"no permission to read it", [](const std::string&) { return dropPrivileges(); },
         [](const test::TempDir& d, const std::string& p) {
             ::chmod(p.c_str(), 0000);
             ::chmod(d.path.c_str(), 0777);
         },
         false},
        {"a full disk at open",
         [](const std::string&) {
             ::signal(SIGXFSZ, SIG_IGN);
             rlimit full{0, RLIM_INFINITY};
             return ::setrlimit(RLIMIT_FSIZE, &full) == 0;
         },
         [](const test::TempDir&, const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir d;
        const std::string path = d.file("prefs.db");
        seed(path);
        const std::string before = fileText(path);
        c.outsideFault(d, path);
        std::string r = inChild([&]() -> std::string {
            CHECK_IN_CHILD(c.inChildFault(path));
            log::LogCapture cap;
            auto s = SqlitePrefStore::open(path);
            CHECK_IN_CHILD(cap.countLevel(log::Level::Error) == 1);
            CHECK_IN_CHILD(s->movedAside().empty());
            if (c.readsValues) {
                if (auto bad = checkSeeded(*s); !bad.empty()) return bad + joined(cap);
            } else {
                CHECK_IN_CHILD(s->size() == 0);
            }
            s->setInt("k0", 1000);
            for (int frame = 0; frame < 60; ++frame) s->commit();
            CHECK_IN_CHILD(s->getInt("k0") == 1000);
            CHECK_IN_CHILD(errorsAndWarnings(cap) == 1);
            return {};
        });
        EXPECT_EQ(r, "");
        ::chmod(path.c_str(), 0600);
        ::chmod(d.path.c_str(), 0700);
        EXPECT_EQ(fileText(path), before) << "the store was changed or moved";
        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        EXPECT_EQ(cap.countLevel(log::Level::Error), 0) << joined(cap);
        EXPECT_EQ(checkSeeded(*s), "") << "what was saved is all there once the fault is gone";
    }
}

// 16 random bytes in the last page of a save: the integrity check fails, yet every row reads.
// The rows are kept in a fresh store; the damaged file is moved aside.
TEST(PrefsFaults, ADamagedSaveThatStillReadsKeepsEveryRow) {
    test::TempDir d;
    const std::string path = d.file("prefs.db");
    {
        auto s = SqlitePrefStore::open(path);
        s->setInt("playerCoins", 700);
        s->setInt("purchasedVehicle1", 1);
        s->setInt("purchasedVehicle3", 1);
        s->setString("modeName", "modern");
        s->setFloat("music", 0.5f);
        for (int i = 0; i < 14; ++i) s->setInt("cityCompLevels" + std::to_string(i), i);
        ASSERT_TRUE(s->flush());
        ASSERT_EQ(s->size(), 19u);
    }
    ASSERT_FALSE(fs::exists(path + "-wal"));
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::size_t>(fs::file_size(path));
        std::mt19937 rng(10);
        for (int i = 0; i < 16; ++i) {
            f.seekp(static_cast<std::streamoff>(size - 4096 + rng() % 4096));
            f.put(static_cast<char>(rng() % 256));
        }
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr);
        const bool damaged =
            sqlite3_step(st) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "ok";
        sqlite3_finalize(st);
        sqlite3_close(db);
        ASSERT_TRUE(damaged) << "the fixture no longer damages the file";
    }

    log::LogCapture cap;
    auto s = SqlitePrefStore::open(path);
    EXPECT_EQ(cap.countLevel(log::Level::Error), 1) << joined(cap);
    EXPECT_NE(joined(cap).find("recovered 19 keys, lost 0"), std::string::npos) << joined(cap);
    EXPECT_EQ(s->size(), 19u);
    EXPECT_EQ(s->getInt("playerCoins"), 700);
    EXPECT_EQ(s->getInt("purchasedVehicle3"), 1);
    EXPECT_EQ(s->getString("modeName"), "modern");
    EXPECT_EQ(s->getFloat("music"), 0.5f);
    EXPECT_TRUE(fs::exists(s->movedAside())) << "the damaged file is kept aside";
    s.reset();

    log::LogCapture again;
    auto fresh = SqlitePrefStore::open(path);
    EXPECT_EQ(again.countLevel(log::Level::Error), 0) << joined(again);
    EXPECT_EQ(fresh->size(), 19u);
    EXPECT_EQ(fresh->getInt("cityCompLevels13"), 13);
}

}  // namespace
}  // namespace ts
