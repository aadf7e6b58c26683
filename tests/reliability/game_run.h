#pragma once
// Runs the game binary as a player would start it, in a folder of its own: settings under
// `home`/config, the saved game in `home`/data unless the arguments name another. A run that
// hangs is killed after `seconds` and reported as such. TS_GAME_UNDER_TEST=PATH runs another
// build of the game instead (the installed one, or an older one to compare).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ts::test {

struct GameRun {
    int status = -1;    // the exit status; -1 when it did not exit on its own
    bool hung = false;  // killed by the timeout
    std::string err;    // everything it wrote to stderr
    std::string out;
};

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const std::string& path) {
    std::stringstream ss;
    ss << std::ifstream(path, std::ios::binary).rdbuf();
    return ss.str();
}

inline std::string gameBinary() {
    const char* other = std::getenv("TS_GAME_UNDER_TEST");
    return other && *other ? other : TS_GAME_BINARY;
}

inline GameRun runGameBinary(const std::string& home, const std::vector<std::string>& args,
                             int seconds = 120, const std::string& prefix = "") {
    std::string cmd = prefix + " env XDG_CONFIG_HOME=" + shellQuote(home + "/config") +
                      " timeout -s KILL " + std::to_string(seconds) + " " + gameBinary();
    bool dataGiven = false;
    for (const std::string& a : args) {
        dataGiven = dataGiven || a == "--data-dir";
        cmd += " " + shellQuote(a);
    }
    if (!dataGiven) cmd += " --data-dir " + shellQuote(home + "/data");
    const std::string errFile = home + "/stderr.txt";
    cmd += " 2>" + shellQuote(errFile) + " </dev/null";
    GameRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.hung = WIFEXITED(st) && WEXITSTATUS(st) == 128 + 9;
    if (r.hung) r.status = -1;
    r.err = slurp(errFile);
    return r;
}

// Starts the game in the background (stderr to `home`/stderr.txt); the caller waits for it.
inline pid_t startGameBinary(const std::string& home, std::vector<std::string> args) {
    args.insert(args.begin(), gameBinary());
    args.push_back("--data-dir");
    args.push_back(home + "/data");
    const std::string config = "XDG_CONFIG_HOME=" + home + "/config";
    const std::string errFile = home + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::putenv(const_cast<char*>(config.c_str()));
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace ts::test
