/*
 * Turns text from outside into checked values: a source address into a kind and location, a
 * Retry-After header into a point in time, and a JSON body into a map of typed values. The
 * functions keep no state between calls and report bad input through their results. parseSource()
 * leans on redactUrl() for the text that goes to logs, while the location keeps the full URL for
 * the request.
 */
#include "platform/firebase/transport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/engine/files.h"

namespace ts::firebase::detail {

std::string lower(std::string s) {
    // tolower() is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

namespace {

std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A percent sign counts only with two hex digits after it, so "100%" and "%4x" stay as
        // written and stoi() is never given text it would throw on. "%20" becomes one space, and i
        // skips the two digits.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

std::string kib(std::size_t bytes) {
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Unsupported is a result, not an exception: location then holds the reason instead of a path or
// URL, so check kind before using it.
SourceSpec parseSource(const std::string& text) {
    SourceSpec s;
    const auto sep = text.find("://");
    if (sep == std::string::npos) {
        s.kind = SourceSpec::Kind::File;
        s.location = text;
        s.display = text;
        return s;
    }
    const std::string scheme = lower(text.substr(0, sep));
    std::string rest = text.substr(sep + 3);
    if (scheme == "file") {
        // Cuts nine of the ten characters matched, so the slash stays and "localhost/etc/x"
        // becomes the absolute "/etc/x".
        if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
        s.display = text;
        if (rest.empty() || rest[0] != '/') {
            s.kind = SourceSpec::Kind::Unsupported;
            s.location = "a file:// address needs an absolute path (file:///path)";
            return s;
        }
        s.kind = SourceSpec::Kind::File;
        s.location = percentDecode(rest);
        return s;
    }
    if (scheme == "http" || scheme == "https") {
        s.kind = SourceSpec::Kind::Http;
        s.location = text;
        s.display = redactUrl(text);
        return s;
    }
    s.kind = SourceSpec::Kind::Unsupported;
    s.location = "unsupported scheme \"" + scheme + "\" (use https://, http:// or file://)";
    s.display = scheme + "://" + "...";
    return s;
}

std::string redactUrl(const std::string& url) {
    const auto sep = url.find("://");
    if (sep == std::string::npos) return url;
    std::string rest = url.substr(sep + 3);
    if (auto cut = rest.find_first_of("?#"); cut != std::string::npos) rest.resize(cut);
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    // The last @ is the one before the host; an earlier one may belong to the password.
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    return url.substr(0, sep + 3) + authority +
           (slash == std::string::npos ? "" : rest.substr(slash));
}

ReadResult readFileCapped(const std::string& path, std::size_t maxBytes) {
    ReadResult r;
    files::ReadResult f = files::readBounded(path, {maxBytes});
    if (!f.ok()) {
        r.error = path + ": " + f.reason;
        return r;
    }
    r.outcome = ReadResult::Outcome::Ok;
    r.body = std::move(f.text);
    return r;
}

std::optional<SystemTime> parseRetryAfter(const std::string& value, SystemTime now) {
    const std::string v = trim(value);
    if (v.empty()) return std::nullopt;
    // More than a year is a server fault, not a throttle; cap it there, in seconds or as a date.
    constexpr long long kYear = 365LL * 24 * 3600;
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most nine digits reach stoll(), so it cannot overflow. "120" gives now plus 120
        // seconds, and "999999999" is cut to 31536000.
        long long secs = v.size() > 9 ? kYear : std::min(std::stoll(v), kYear);
        return now + std::chrono::seconds(secs);
    }
    const std::optional<time_t> t = parseHttpDate(v);
    if (!t) return std::nullopt;
    // Compared as seconds: a date centuries away does not fit the clock's nanoseconds.
    if (*t > std::chrono::system_clock::to_time_t(now) + kYear)
        return now + std::chrono::seconds(kYear);
    // A date already past is returned unchanged, so the result can lie before now.
    return std::chrono::system_clock::from_time_t(*t);
}

bool parseValues(const std::string& body, std::map<std::string, Value, std::less<>>& out,
                 std::string* why) {
    using nlohmann::json;
    json doc;
    try {
        doc = json::parse(body);
    } catch (const json::exception& e) {
        // Also out_of_range: a number too large for a double ("1e999") is refused, not fatal.
        std::string msg = e.what();
        // The library's messages begin with a bracketed exception id, which is cut from the log
        // text.
        if (auto p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
        if (why) *why = "malformed JSON: " + msg;
        return false;
    }
    if (!doc.is_object()) {
        if (why)
            *why =
                std::string("expected a JSON object of keys and values, found ") + doc.type_name();
        return false;
    }
    // Filled aside and moved to out only when every key has passed, so a refused body leaves the
    // caller's values as they were.
    std::map<std::string, Value, std::less<>> values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const json& v = it.value();
        if (v.is_boolean())
            values[it.key()] = Value(v.get<bool>());
        else if (v.is_number_unsigned() && v.get<unsigned long long>() <= 9007199254740992ULL)
            values[it.key()] = Value(static_cast<long long>(v.get<unsigned long long>()));
        else if (v.is_number_integer() && !v.is_number_unsigned())
            values[it.key()] = Value(v.get<long long>());
        else if (v.is_number())
            values[it.key()] = Value(v.get<double>());
        else if (v.is_string())
            values[it.key()] = Value(v.get<std::string>());
        else {
            // Null, arrays and nested objects end up here, and one of them refuses the whole body.
            if (why)
                *why = "key \"" + it.key() + "\": expected a number, boolean or text, found " +
                       v.type_name();
            return false;
        }
    }
    out = std::move(values);
    return true;
}

}  // namespace ts::firebase::detail
