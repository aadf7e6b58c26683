#pragma once
// Internal: where the remote values come from and how they are read. Not part of the module's
// public surface (firebase.h).

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/firebase/firebase.h"

namespace ts::firebase::detail {

struct SourceSpec {
    enum class Kind { File, Http, Unsupported };
    Kind kind = Kind::File;
    std::string location;  // a file path or the full URL
    std::string display;   // for logs: no user information, no query
};
SourceSpec parseSource(const std::string& text);
// scheme://host/path with any user:password@ and ?query#fragment removed.
std::string redactUrl(const std::string& url);

struct ReadResult {
    enum class Outcome { Ok, Throttled, Error };
    Outcome outcome = Outcome::Error;
    std::string body;
    std::string error;                         // Error and Throttled: why, for the log
    std::optional<SystemTime> throttledUntil;  // Throttled with a usable Retry-After
};

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{10000};
    std::size_t maxBodyBytes = 64 * 1024;
    const std::atomic<bool>* abort = nullptr;  // set: the transfer stops at once
};

// False when libcurl cannot be set up (the reason in `why`). Safe from any thread.
bool httpAvailable(std::string* why = nullptr);
ReadResult httpGet(const std::string& url, const HttpOptions& o, SystemTime now);
ReadResult httpPost(const std::string& url, const std::string& body, const std::string& contentType,
                    const HttpOptions& o);
// The same requests without waiting: `done` gets the result once it is in. The desktop's workers
// make the request there and then (the worker is what waits); the browser's page makes it with
// the browser's own asynchronous request and calls `done` from its event loop.
using HttpDone = std::function<void(ReadResult)>;
void httpGetAsync(const std::string& url, const HttpOptions& o, SystemTime now, HttpDone done);
void httpPostAsync(const std::string& url, const std::string& body, const std::string& contentType,
                   const HttpOptions& o, HttpDone done);
ReadResult readFileCapped(const std::string& path, std::size_t maxBytes);

// An HTTP date (RFC 9110: IMF-fixdate and the two obsolete forms) as a time_t; nullopt when it
// is none. Each build's HTTP client parses it its own way.
std::optional<time_t> parseHttpDate(const std::string& value);
// Retry-After: delay-seconds or an HTTP date; nullopt when neither.
std::optional<SystemTime> parseRetryAfter(const std::string& value, SystemTime now);

// Shared by the transport's parts.
std::string lower(std::string s);
std::string trim(std::string_view s);
std::string kib(std::size_t bytes);  // "64 KiB", or "100 bytes" when not whole KiB

// The body must be one JSON object of key → number, boolean or text.
bool parseValues(const std::string& body, std::map<std::string, Value, std::less<>>& out,
                 std::string* why);

}  // namespace ts::firebase::detail
