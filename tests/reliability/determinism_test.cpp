// A recorded --script replayed headless must end in the same state every time: the same stored
// preferences and the same placement of the player's vehicle, bit for bit (--state-hash).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "reliability/temp_dir.h"

namespace ts {
namespace {

// Drives, steers, brakes and loses the network on the first level, then quits.
constexpr const char* kDrive = R"(# a short drive
0.5 key down up
2.0 key down right
3.0 key up right
3.5 key up up
3.6 key down down
4.5 key up down
4.6 network off
5.0 key down up
6.0 key down left
7.0 key up left
7.5 key up up
8.0 network on
9.0 quit
)";

struct Replay {
    int status = -1;
    std::string hash;
};

Replay replay(const std::string& script) {
    test::TempDir d;
    const std::string file = d.file("drive.script");
    std::ofstream(file) << script;
    // A folder of its own for the settings too, so the machine's own settings stay out of it.
    const std::string cmd = "XDG_CONFIG_HOME=" + d.path.string() + " " + TS_GAME_BINARY +
                            " --headless --level 1 --vehicle 0 --seed 7 --data-dir " +
                            d.file("data") + " --script " + file + " --state-hash 2>/dev/null";
    Replay r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char line[256];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s = line;
        if (s.rfind("state-hash: ", 0) == 0) r.hash = s.substr(12, 16);
    }
    r.status = ::pclose(p);
    return r;
}

TEST(Determinism, AReplayedScriptEndsInTheSameStateEveryRun) {
    // Three runs at once: a shared machine's load must not change the outcome either.
    std::vector<std::future<Replay>> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(std::async(std::launch::async, replay, kDrive));
    auto idle = std::async(std::launch::async, replay, "9.0 quit\n");
    std::vector<Replay> done;
    for (auto& f : runs) done.push_back(f.get());
    const Replay still = idle.get();
    for (const Replay& r : done) {
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.hash.size(), 16u) << "no state-hash line";
        EXPECT_EQ(r.hash, done[0].hash);
    }
    // The hash sees the drive: a run without input ends elsewhere.
    EXPECT_EQ(still.status, 0);
    EXPECT_NE(still.hash, done[0].hash);
    RecordProperty("state_hash", done[0].hash);
}

}  // namespace
}  // namespace ts
