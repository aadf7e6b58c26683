/*
 * Times start-up as a run of named phases, each mark closing the stretch since the one before, and
 * formats them as one line.
 */
#include "app/startup_profile.h"

#include <fmt/format.h>

namespace ts {

void StartupProfile::mark(std::string_view phase) {
    const Clock::time_point now = Clock::now();
    phases_.push_back(
        {std::string(phase), std::chrono::duration<double, std::milli>(now - last_).count()});
    last_ = now;
}

// Counts up to the latest mark, not to the moment of the call.
double StartupProfile::totalMs() const {
    return std::chrono::duration<double, std::milli>(last_ - start_).count();
}

std::string StartupProfile::report() const {
    std::string s = fmt::format("start-up to first frame {:.1f} ms:", totalMs());
    const char* sep = " ";
    for (const Phase& p : phases_) {
        s += fmt::format("{}{} {:.1f}", sep, p.name, p.ms);
        sep = ", ";
    }
    return s;
}

}  // namespace ts
