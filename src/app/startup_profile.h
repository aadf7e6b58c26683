#pragma once
// Where the time to the first frame goes: runGame marks the end of each start-up phase, and
// --startup-profile writes the phases to the log once the first frame is shown.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

class StartupProfile {
  public:
    using Clock = std::chrono::steady_clock;

    explicit StartupProfile(Clock::time_point start = Clock::now()) : start_(start), last_(start) {}
    // Ends the phase that ran since the previous mark (or the start) under this name.
    void mark(std::string_view phase);
    // "start-up to first frame 123.4 ms: log 0.2, settings 0.1, ..." (milliseconds).
    std::string report() const;
    double totalMs() const;

  private:
    struct Phase {
        std::string name;
        double ms;
    };
    Clock::time_point start_, last_;
    std::vector<Phase> phases_;
};

}  // namespace ts
