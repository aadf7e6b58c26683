// Save data under SIGKILL: a child commits in a loop and is killed at a random moment, 200
// times over one store. Every reopened store must hold one completed commit (never a mix of two,
// never empty once anything was committed, never older than what the child last reported), and
// a value written before an explicit flush must always be there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "reliability/temp_dir.h"

namespace ts {
namespace {

constexpr int kIntKeys = 6;

// One commit's worth of values, all derived from `i`, so that any mix of two commits shows.
void setGeneration(PrefStore& s, int i) {
    for (int k = 0; k < kIntKeys; ++k) s.setInt("k" + std::to_string(k), i * 7 + k);
    s.setString("label", "generation " + std::to_string(i));
    s.setFloat("ratio", static_cast<float>(i) * 0.5f);
}

// -1 when the store holds no generation at all; -2 when it holds a mix.
int generationOf(const PrefStore& s) {
    if (s.size() == 0) return -1;
    const int i = s.getInt("k0") / 7;
    bool whole = s.size() == kIntKeys + 2 + (s.hasKey("flushed") ? 1 : 0);
    for (int k = 0; k < kIntKeys; ++k)
        whole = whole && s.getInt("k" + std::to_string(k)) == i * 7 + k;
    whole = whole && s.getString("label") == "generation " + std::to_string(i) &&
            s.getFloat("ratio") == static_cast<float>(i) * 0.5f;
    return whole ? i : -2;
}

struct Report {
    int committed;
    int flushed;  // 0 until the child has flushed
};

[[noreturn]] void child(const std::string& path, int fd) {
    log::setStderrEnabled(false);
    auto s = SqlitePrefStore::open(path);
    int i = generationOf(*s);
    if (i < 0) i = 0;
    int flushed = s->getInt("flushed");
    for (++i;; ++i) {
        setGeneration(*s, i);
        // Now and then the game saves at once (a purchase, a finished level).
        bool explicitFlush = i % 9 == 0;
        if (explicitFlush) s->setInt("flushed", i);
        if (!(explicitFlush ? s->flush() : s->commit())) ::_exit(3);
        if (explicitFlush) flushed = i;
        Report r{i, flushed};
        if (::write(fd, &r, sizeof r) != sizeof r) ::_exit(4);
    }
}

TEST(SaveDataUnderCrashes, TwoHundredKillsEachLeaveACompletedCommit) {
    test::TempDir d;
    const std::string path = d.file("prefs.db");
    std::mt19937 rng(20261222);
    Report last{0, 0};
    int killedMidOpen = 0, killedMidLoop = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            child(path, fds[1]);
        }
        ::close(fds[1]);
        // Most kills land among commits; every tenth lands anywhere, opening included.
        bool early = round > 0 && rng() % 10 == 0;
        Report r{};
        if (!early) {
            ASSERT_EQ(::read(fds[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
            last = r;
        }
        ::usleep(early ? rng() % 3000 : 200 + rng() % 4000);
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &r, sizeof r) == sizeof r) last = r;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;
        (early ? killedMidOpen : killedMidLoop)++;

        log::LogCapture cap;
        auto s = SqlitePrefStore::open(path);
        ASSERT_EQ(cap.countLevel(log::Level::Error), 0) << "the store was damaged";
        int gen = generationOf(*s);
        ASSERT_NE(gen, -2) << "a mix of two commits";
        ASSERT_NE(gen, -1) << "an empty store after " << last.committed << " commits";
        ASSERT_GE(gen, last.committed) << "a reported commit was lost";
        ASSERT_GE(s->getInt("flushed"), last.flushed) << "a flushed value was lost";
    }
    EXPECT_EQ(killedMidOpen + killedMidLoop, 200);
    EXPECT_GT(last.flushed, 0) << "no round got as far as an explicit flush";
    std::printf("200 kills survived (%d early, %d among commits), %d generations committed\n",
                killedMidOpen, killedMidLoop, last.committed);
}

}  // namespace
}  // namespace ts
