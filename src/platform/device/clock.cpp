/*
 * Converts between time points and calendar fields, and between date or time-span values and text.
 * The system clock follows the machine's time zone through the C library, while the fake one holds
 * an atomic tick count and applies a fixed offset. The parsers pass one position through small
 * helpers that move it forward, and check ranges only after the whole text has matched.
 */
#include <fmt/format.h>

#include <cctype>
#include <ctime>

#include "platform/device/device.h"

namespace ts::device {
namespace {

using namespace std::chrono;

LocalDateTime fromSysSeconds(sys_seconds s) {
    // Flooring keeps times before 1970 right: -1 s falls on 1969-12-31 with 86399 s left over,
    // which gives 23:59:59.
    const sys_days day = floor<days>(s);
    const year_month_day ymd{day};
    const hh_mm_ss tod{s - day};
    LocalDateTime l;
    l.year = static_cast<int>(ymd.year());
    l.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    l.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    l.hour = static_cast<int>(tod.hours().count());
    l.minute = static_cast<int>(tod.minutes().count());
    l.second = static_cast<int>(tod.seconds().count());
    return l;
}

// Takes the fields as UTC. The month must be 1 to 12, since the conversion to days is unspecified
// otherwise.
sys_seconds toSysSeconds(const LocalDateTime& l) {
    const sys_days day = year{l.year} / month{static_cast<unsigned>(l.month)} /
                         std::chrono::day{static_cast<unsigned>(l.day)};
    return day + hours{l.hour} + minutes{l.minute} + seconds{l.second};
}

// Reads digits (at most `maxDigits`) at `pos`; false when none.
bool readInt(std::string_view s, std::size_t& pos, int maxDigits, int& out) {
    std::size_t start = pos;
    long long v = 0;
    // The cap, 8 digits at most in the calls below, keeps the value within int. Reaching it is no
    // failure: a further digit stays unread for the next expect() to reject.
    while (pos < s.size() && pos - start < static_cast<std::size_t>(maxDigits) &&
           std::isdigit(static_cast<unsigned char>(s[pos])))
        v = v * 10 + (s[pos++] - '0');
    if (pos == start) return false;
    out = static_cast<int>(v);
    return true;
}

// Moves on only when the character matches, so a caller can also use it to test for an optional
// sign or dot.
bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

LocalDateTime SystemClock::toLocal(SystemTime t) const {
    const time_t secs = system_clock::to_time_t(t);
    std::tm tm{};
    // The _r form fills the caller's struct instead of a shared static one, so threads can convert
    // at the same time.
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

SystemTime SystemClock::fromLocal(const LocalDateTime& l) const {
    std::tm tm{};
    tm.tm_year = l.year - 1900;
    tm.tm_mon = l.month - 1;
    tm.tm_mday = l.day;
    tm.tm_hour = l.hour;
    tm.tm_min = l.minute;
    tm.tm_sec = l.second;
    // -1 lets mktime decide from the zone's rules whether daylight saving applies; 0 would read a
    // summer time as standard time.
    tm.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&tm));
}

FakeClock::FakeClock(SystemTime start, int utcOffsetMinutes)
    : ticks_(start.time_since_epoch().count()), offsetMinutes_(utcOffsetMinutes) {
}

SystemTime FakeClock::defaultStart() {
    return SystemTime(toSysSeconds({2026, 12, 22, 12, 0, 0}));
}

SystemTime FakeClock::now() const {
    return SystemTime(system_clock::duration(ticks_.load()));
}

LocalDateTime FakeClock::toLocal(SystemTime t) const {
    // The shifted time is read as if it were UTC: with an offset of 120, 23:30 UTC becomes 01:30
    // on the next day.
    return fromSysSeconds(floor<seconds>(t) + minutes(offsetMinutes_));
}

SystemTime FakeClock::fromLocal(const LocalDateTime& l) const {
    return SystemTime(toSysSeconds(l) - minutes(offsetMinutes_));
}

void FakeClock::set(SystemTime t) {
    ticks_ = t.time_since_epoch().count();
}

void FakeClock::advance(system_clock::duration d) {
    // One atomic addition, so advances from several threads all count.
    ticks_ += d.count();
}

std::string formatDateTime(const LocalDateTime& t) {
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.month, t.day, t.year, t.hour,
                       t.minute, t.second);
}

std::optional<LocalDateTime> parseDateTime(std::string_view s) {
    LocalDateTime l;
    std::size_t p = 0;
    // Stops at the first mismatch, and the final size test refuses trailing text.
    if (!readInt(s, p, 2, l.month) || !expect(s, p, '/') || !readInt(s, p, 2, l.day) ||
        !expect(s, p, '/') || !readInt(s, p, 4, l.year) || !expect(s, p, ' ') ||
        !readInt(s, p, 2, l.hour) || !expect(s, p, ':') || !readInt(s, p, 2, l.minute) ||
        !expect(s, p, ':') || !readInt(s, p, 2, l.second) || p != s.size())
        return std::nullopt;
    const year_month_day ymd{year{l.year}, month{static_cast<unsigned>(l.month)},
                             day{static_cast<unsigned>(l.day)}};
    // ok() knows month lengths and leap years: 02/29/2024 passes and 02/29/2025 does not. Upper
    // limits are enough for the time because readInt takes no sign.
    if (!ymd.ok() || l.hour > 23 || l.minute > 59 || l.second > 59) return std::nullopt;
    return l;
}

std::string formatTimeSpan(seconds span) {
    long long s = span.count();
    const bool negative = s < 0;
    // Negating as unsigned gives the right magnitude even for the lowest long long, where a signed
    // negation would overflow.
    unsigned long long a =
        negative ? 0ULL - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s);
    const unsigned long long d = a / 86400;
    a %= 86400;
    std::string out = negative ? "-" : "";
    if (d > 0) out += fmt::format("{}.", d);
    // For 93784 s, d is 1 and 7384 s remain, which gives "1.02:03:04".
    out += fmt::format("{:02}:{:02}:{:02}", a / 3600, (a / 60) % 60, a % 60);
    return out;
}

std::optional<seconds> parseTimeSpan(std::string_view s) {
    std::size_t p = 0;
    const bool negative = expect(s, p, '-');
    int d = 0, h = 0, m = 0, sec = 0;
    // "d.hh:mm:ss" or "hh:mm:ss": the first number is days when a '.' follows it.
    int first = 0;
    if (!readInt(s, p, 8, first)) return std::nullopt;
    if (expect(s, p, '.')) {
        d = first;
        if (!readInt(s, p, 2, h)) return std::nullopt;
    } else {
        h = first;
    }
    if (!expect(s, p, ':') || !readInt(s, p, 2, m) || !expect(s, p, ':') ||
        !readInt(s, p, 2, sec) || p != s.size())
        return std::nullopt;
    // Hours stay below 24 without a day part too, so a full day must be written "1.00:00:00".
    if (h > 23 || m > 59 || sec > 59) return std::nullopt;
    // Widened before multiplying, as eight digits of days come to far more seconds than an int
    // holds.
    const long long total = ((static_cast<long long>(d) * 24 + h) * 60 + m) * 60 + sec;
    return seconds(negative ? -total : total);
}

}  // namespace ts::device
