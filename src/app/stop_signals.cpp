/*
 * The constructor swaps in its handlers and keeps the replaced actions in file-level globals for
 * the destructor, so only one StopSignals may live at a time: a second would save the first one's
 * handler as the previous action.
 */
#include "app/stop_signals.h"

#include <signal.h>

#include <csignal>

namespace ts {
namespace {

volatile std::sig_atomic_t g_received = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Entry i belongs to kSignals[i]; a signal added there needs a larger array and new loop bounds.
struct sigaction g_previous[3];
struct sigaction g_previousXfsz;

extern "C" void onStop(int sig) {
    g_received = sig;
}

}  // namespace

StopSignals::StopSignals() {
    // Cleared before the handlers go in, so a signal that arrives during construction is kept.
    g_received = 0;
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    // The second signal finds the default action back and ends the game at once.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &g_previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &g_previousXfsz);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
}

int StopSignals::received() {
    return g_received;
}

const char* StopSignals::name(int sig) {
    switch (sig) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
    }
    return "a signal";
}

}  // namespace ts
