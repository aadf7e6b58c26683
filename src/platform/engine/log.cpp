/*
 * Sends each log message to stderr, to an optional file and to the registered captures. write()
 * makes one escaped, prefixed line, then delivers it under the mutex of a single shared state, so
 * the outputs see messages in the same order. Captures register themselves for their lifetime and
 * keep their lines under a lock of their own.
 */
#include "platform/engine/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/engine/files.h"

namespace ts::log {
namespace {

struct State {
    std::mutex mutex;
    int file = -1;
    std::string filePath;
    bool fileFailing = false;  // the last write to the file failed (reported once)
    bool stderrOn = true;
    std::vector<LogCapture*> captures;
};

// Built on first use, so logging also works from the initialisers of other static objects.
State& state() {
    static State s;
    return s;
}

const char* prefix(Level l) {
    switch (l) {
        case Level::Info:
            return "[info] ";
        case Level::Warning:
            return "[warning] ";
        case Level::Error:
            return "[error] ";
    }
    return "";
}

// One whole line in one write(), so that lines from two threads never interleave.
bool writeAll(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        // A signal that interrupts the call is no failure, so the write is retried; a short write
        // continues from the first unsent byte.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The caller must hold s.mutex, which cannot be locked twice by one thread. Clearing fileFailing
// lets the next file report its own first failure.
void closeLocked(State& s) {
    if (s.file >= 0) ::close(s.file);
    s.file = -1;
    s.fileFailing = false;
}

}  // namespace

void write(Level level, std::string_view message) {
    // Whatever a message quotes from outside (a file name, a configured text, a script line)
    // stays on this one line: a newline in it can never forge a line of its own.
    const std::string text = files::escapeControls(message);
    const std::string line = fmt::format("{}{}\n", prefix(level), text);
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.stderrOn) std::fwrite(line.data(), 1, line.size(), stderr);
    if (s.file >= 0) {
        const bool ok = writeAll(s.file, line);
        if (!ok && !s.fileFailing) {
            // A full disk or a file size limit: said once on stderr, and the game plays on.
            std::fprintf(stderr, "[error] cannot write to the log %s: %s\n",
                         files::escapeControls(s.filePath).c_str(), std::strerror(errno));
        }
        // A successful write clears the flag, so a later failure is reported anew.
        s.fileFailing = !ok;
    }
    // Captures get the escaped text without prefix or newline. Their lock is taken inside the
    // state's lock, so code holding a capture's lock must not log.
    for (LogCapture* c : s.captures) c->push(level, text);
}

// The old file is closed first, so after a failed open there is no log file at all. O_APPEND keeps
// what the file already holds.
bool openFile(const std::string& path, std::string* why) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    closeLocked(s);
    std::string reason;
    s.file = files::openPrivate(path, O_WRONLY | O_CREAT | O_APPEND, &reason);
    if (s.file < 0) {
        if (why) *why = "cannot open the log " + path + ": " + reason;
        return false;
    }
    s.filePath = path;
    return true;
}

void closeFile() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    closeLocked(s);
}

void setStderrEnabled(bool on) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.stderrOn = on;
}

LogCapture::LogCapture() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

// Waits for the state's lock, so no write() can still be pushing into this capture once it is
// removed.
LogCapture::~LogCapture() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::push(Level level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
}

std::vector<Line> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const Line& l : lines_) out.push_back(l.text);
    return out;
}

bool LogCapture::contains(std::string_view text) const {
    return count(text) > 0;
}

bool LogCapture::contains(Level level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.level == level && l.text == text; });
}

// Matches whole messages in their escaped form: a logged newline must be looked up as a backslash
// followed by n.
int LogCapture::count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; }));
}

int LogCapture::countLevel(Level level) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const Line& l) { return l.level == level; }));
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace ts::log
