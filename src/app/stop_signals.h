#pragma once
// SIGTERM, SIGINT and SIGHUP ask the game to stop: the frame loop ends, the store is flushed
// and everything shuts down as on quit. A second one ends the game at once. SIGXFSZ is ignored,
// so that a write past the file size limit fails like one on a full disk.

namespace ts {

class StopSignals {
  public:
    StopSignals();   // installs the handlers
    ~StopSignals();  // puts the previous ones back
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, or 0.
    static int received();
    static const char* name(int sig);
};

}  // namespace ts
