#pragma once
// The game's log: plain lines at three levels to stderr and, once opened, a file in the data
// folder. Messages that the game's rules quote are written exactly as given; the level goes in
// front of the line, never inside the message. LogCapture collects lines for tests.

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ts::log {

enum class Level { Info, Warning, Error };

void write(Level level, std::string_view message);
inline void info(std::string_view m) {
    write(Level::Info, m);
}
inline void warning(std::string_view m) {
    write(Level::Warning, m);
}
inline void error(std::string_view m) {
    write(Level::Error, m);
}

template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
    write(Level::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warning(fmt::format_string<A...> f, A&&... a) {
    write(Level::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(fmt::format_string<A...> f, A&&... a) {
    write(Level::Error, fmt::format(f, std::forward<A>(a)...));
}

// Adds a file sink; returns false (with the reason in `why`) when the file can't be opened.
bool openFile(const std::string& path, std::string* why = nullptr);
void closeFile();
// Quiets stderr (tests and benchmarks keep their output readable); captures still see all.
void setStderrEnabled(bool on);

struct Line {
    Level level;
    std::string text;
};

// Collects every line written while it lives. Thread-safe: lines may come from workers.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    bool contains(std::string_view text) const;               // an exact line
    bool contains(Level level, std::string_view text) const;  // an exact line at that level
    int count(std::string_view text) const;
    int countLevel(Level level) const;
    void clear();

    void push(Level level, std::string_view text);

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace ts::log
