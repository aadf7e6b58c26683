#include "platform/engine/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

namespace ts::log {
namespace {

struct State {
    std::mutex mutex;
    std::ofstream file;
    bool stderrOn = true;
    std::vector<LogCapture*> captures;
};

State& state() {
    static State s;
    return s;
}

const char* prefix(Level l) {
    switch (l) {
        case Level::Info: return "[info] ";
        case Level::Warning: return "[warning] ";
        case Level::Error: return "[error] ";
    }
    return "";
}

}  // namespace

void write(Level level, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.stderrOn) {
        std::string line = fmt::format("{}{}\n", prefix(level), message);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (s.file.is_open()) {
        s.file << prefix(level) << message << '\n';
        s.file.flush();
    }
    for (LogCapture* c : s.captures) c->push(level, message);
}

bool openFile(const std::string& path, std::string* why) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.file.close();
    s.file.open(path, std::ios::app);
    if (!s.file.is_open()) {
        if (why) *why = "cannot open " + path + " for writing";
        return false;
    }
    return true;
}

void closeFile() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.file.close();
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

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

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
