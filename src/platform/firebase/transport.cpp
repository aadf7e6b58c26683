#include "platform/firebase/transport.h"

#include <curl/curl.h>

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

namespace ts::firebase::detail {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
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

std::string kib(std::size_t bytes) {
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

struct Transfer {
    std::string body;
    std::size_t maxBody = 0;
    bool tooBig = false;
    std::string retryAfter;
    const std::atomic<bool>* abort = nullptr;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    if (t->body.size() + len > t->maxBody) {
        t->tooBig = true;
        return 0;  // stops the transfer
    }
    t->body.append(data, len);
    return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    std::string_view line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
        t->retryAfter.clear();  // a new response after a redirect
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        if (lower(std::string(line.substr(0, colon))) == "retry-after")
            t->retryAfter = trim(line.substr(colon + 1));
    }
    return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->abort && t->abort->load() ? 1 : 0;
}

std::once_flag curlOnce;
CURLcode curlInit = CURLE_FAILED_INIT;

// Loopback addresses never go through a proxy from the environment.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"NO_PROXY", "no_proxy"})
        if (const char* v = std::getenv(name); v && *v) return std::string(v) + "," + list;
    return list;
}

struct Easy {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        if (headers) curl_slist_free_all(headers);
        if (h) curl_easy_cleanup(h);
    }
};

ReadResult perform(Easy& e, Transfer& t, const std::string& url, const HttpOptions& o,
                   SystemTime now, const std::string& noProxy) {
    ReadResult r;
    char err[CURL_ERROR_SIZE] = {0};
    CURL* h = e.h;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(o.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "tightspot");
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    if (e.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, e.headers);

    const CURLcode rc = curl_easy_perform(h);
    const std::string limit = "response body larger than " + kib(o.maxBodyBytes);
    if (t.tooBig || rc == CURLE_FILESIZE_EXCEEDED) {
        r.error = limit;
        return r;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        r.error = "cancelled";
        return r;
    }
    if (rc != CURLE_OK) {
        r.error = *err ? std::string(err) : std::string(curl_easy_strerror(rc));
        return r;
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code == 429) {
        r.outcome = ReadResult::Outcome::Throttled;
        r.throttledUntil = parseRetryAfter(t.retryAfter, now);
        r.error = t.retryAfter.empty() ? "HTTP 429 without Retry-After"
                                       : "HTTP 429, Retry-After: " + t.retryAfter;
        return r;
    }
    if (code < 200 || code >= 300) {
        r.error = "HTTP " + std::to_string(code);
        return r;
    }
    r.outcome = ReadResult::Outcome::Ok;
    r.body = std::move(t.body);
    return r;
}

}  // namespace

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
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    return url.substr(0, sep + 3) + authority +
           (slash == std::string::npos ? "" : rest.substr(slash));
}

bool httpAvailable(std::string* why) {
    std::call_once(curlOnce, [] { curlInit = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (curlInit != CURLE_OK) {
        if (why) *why = curl_easy_strerror(curlInit);
        return false;
    }
    return true;
}

ReadResult httpGet(const std::string& url, const HttpOptions& o, SystemTime now) {
    std::string why;
    if (!httpAvailable(&why)) return {ReadResult::Outcome::Error, {}, "libcurl: " + why, {}};
    Easy e;
    if (!e.h) return {ReadResult::Outcome::Error, {}, "libcurl: cannot make a transfer", {}};
    Transfer t;
    t.maxBody = o.maxBodyBytes;
    t.abort = o.abort;
    return perform(e, t, url, o, now, noProxyList());
}

ReadResult httpPost(const std::string& url, const std::string& body, const std::string& contentType,
                    const HttpOptions& o) {
    std::string why;
    if (!httpAvailable(&why)) return {ReadResult::Outcome::Error, {}, "libcurl: " + why, {}};
    Easy e;
    if (!e.h) return {ReadResult::Outcome::Error, {}, "libcurl: cannot make a transfer", {}};
    e.headers = curl_slist_append(e.headers, ("Content-Type: " + contentType).c_str());
    curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    Transfer t;
    t.maxBody = o.maxBodyBytes;
    t.abort = o.abort;
    return perform(e, t, url, o, std::chrono::system_clock::now(), noProxyList());
}

ReadResult readFileCapped(const std::string& path, std::size_t maxBytes) {
    ReadResult r;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        r.error = "cannot open " + path + ": " + std::strerror(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = path + " is not a file";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        r.error = "cannot read " + path + ": " + std::strerror(errno);
        return r;
    }
    std::string body(maxBytes + 1, '\0');
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) {
        r.error = "cannot read " + path;
        return r;
    }
    if (got > maxBytes) {
        r.error = path + " is larger than " + kib(maxBytes);
        return r;
    }
    body.resize(got);
    r.outcome = ReadResult::Outcome::Ok;
    r.body = std::move(body);
    return r;
}

std::optional<SystemTime> parseRetryAfter(const std::string& value, SystemTime now) {
    const std::string v = trim(value);
    if (v.empty()) return std::nullopt;
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More than a year is a server fault, not a throttle; cap it there.
        constexpr long long kYear = 365LL * 24 * 3600;
        long long secs = v.size() > 9 ? kYear : std::min(std::stoll(v), kYear);
        return now + std::chrono::seconds(secs);
    }
    const time_t t = curl_getdate(v.c_str(), nullptr);
    if (t == -1) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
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
