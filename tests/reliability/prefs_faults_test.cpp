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

#include <filesystem>
#include <fstream>
#include <functional>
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

#define CHECK_IN_CHILD(cond)                                           \
    do {                                                               \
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

}  // namespace
}  // namespace ts
