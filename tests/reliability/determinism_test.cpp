// A recorded --script replayed headless must end in the same state every time and in every
// build (dev, ci, release, asan): the same stored preferences and the same placement of the
// player's vehicle, bit for bit (--state-hash). The hashes each build must reach are kept in
// determinism_hashes.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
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

// Straight into the bay and stop: the level completes, coins and the finished level are stored.
constexpr const char* kPark = R"(0.5 key down up
7.0 key up up
7.0 key down down
9.5 key up down
20.0 quit
)";

// Swerves into the cones and the side wall, touching them, and keeps pushing.
constexpr const char* kTouch = R"(0.3 key down up
1.8 key down left
2.6 key up left
9.0 quit
)";

struct Scenario {
    const char* name;
    const char* script;
};
constexpr Scenario kScenarios[] = {{"drive", kDrive}, {"park", kPark}, {"touch", kTouch}};

const char* const kHashFile = TS_SOURCE_DIR "/tests/reliability/determinism_hashes.txt";

struct Replay {
    int status = -1;
    std::string hash;
    std::string stderrTail;  // what the game (or a sanitizer) said, for a failed run
};

Replay replay(const std::string& script) {
    test::TempDir d;
    const std::string file = d.file("drive.script");
    const std::string err = d.file("stderr.txt");
    std::ofstream(file) << script;
    // A folder of its own for the settings too, so the machine's own settings stay out of it.
    const std::string cmd = "XDG_CONFIG_HOME=" + d.path.string() + " " + TS_GAME_BINARY +
                            " --headless --level 1 --vehicle 0 --seed 7 --data-dir " +
                            d.file("data") + " --script " + file + " --state-hash 2>" + err;
    Replay r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char line[256];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s = line;
        if (s.rfind("state-hash: ", 0) == 0) r.hash = s.substr(12, 16);
    }
    r.status = ::pclose(p);
    if (r.status != 0) {
        std::stringstream all;
        all << std::ifstream(err).rdbuf();
        const std::string text = all.str();
        r.stderrTail = text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }
    return r;
}

// "name hash" lines; '#' starts a comment.
std::map<std::string, std::string> readHashes(std::string* header) {
    std::map<std::string, std::string> hashes;
    std::ifstream in(kHashFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            *header += line + "\n";
            continue;
        }
        std::istringstream fields(line);
        std::string name, hash;
        if (fields >> name >> hash) hashes[name] = hash;
    }
    return hashes;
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
        EXPECT_EQ(r.status, 0) << r.stderrTail;
        ASSERT_EQ(r.hash.size(), 16u) << "no state-hash line";
        EXPECT_EQ(r.hash, done[0].hash);
    }
    // The hash sees the drive: a run without input ends elsewhere.
    EXPECT_EQ(still.status, 0) << still.stderrTail;
    EXPECT_NE(still.hash, done[0].hash);
    RecordProperty("state_hash", done[0].hash);
}

TEST(Determinism, RecordedDrivesEndInTheRecordedStateInEveryBuild) {
    std::string header;
    const std::map<std::string, std::string> recorded = readHashes(&header);
    std::vector<std::future<Replay>> runs;
    for (const Scenario& s : kScenarios)
        runs.push_back(std::async(std::launch::async, replay, std::string(s.script)));
    std::map<std::string, std::string> now;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Replay r = runs[i].get();
        EXPECT_EQ(r.status, 0) << kScenarios[i].name << ": " << r.stderrTail;
        ASSERT_EQ(r.hash.size(), 16u) << kScenarios[i].name << ": no state-hash line";
        now[kScenarios[i].name] = r.hash;
    }

    if (std::getenv("TS_RECORD_STATE_HASH") != nullptr) {
        std::ofstream out(kHashFile);
        out << header;
        for (const auto& [name, hash] : now) out << name << ' ' << hash << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << kHashFile;
        std::printf("recorded the state hashes in %s\n", kHashFile);
        return;
    }
    for (const auto& [name, hash] : now) {
        const auto it = recorded.find(name);
        ASSERT_NE(it, recorded.end()) << kHashFile << " has no hash for \"" << name
                                      << "\"; record it (see the file's header)";
        EXPECT_EQ(hash, it->second)
            << "the \"" << name << "\" drive ended in another state than the one recorded in "
            << kHashFile << ".\nIf every build (dev, release, asan) agrees on the new hash and the "
            << "game changed on purpose (driving, physics, the first course or vehicle, what a "
            << "level stores), re-record it as the file's header says. If only some builds differ, "
            << "the game depends on the optimisation level or on memory layout (uninitialised "
            << "data, iteration over pointers, floating-point contraction): find and fix that.";
    }
    // Each drive leaves its own mark.
    EXPECT_NE(now["drive"], now["park"]);
    EXPECT_NE(now["drive"], now["touch"]);
    EXPECT_NE(now["park"], now["touch"]);
}

}  // namespace
}  // namespace ts
