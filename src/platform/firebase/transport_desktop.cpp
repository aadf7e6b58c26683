// The desktop build's HTTP: libcurl, called from the worker threads.
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/firebase/transport.h"

namespace ts::firebase::detail {
namespace {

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

void httpGetAsync(const std::string& url, const HttpOptions& o, SystemTime now, HttpDone done) {
    done(httpGet(url, o, now));
}

void httpPostAsync(const std::string& url, const std::string& body, const std::string& contentType,
                   const HttpOptions& o, HttpDone done) {
    done(httpPost(url, body, contentType, o));
}

std::optional<time_t> parseHttpDate(const std::string& value) {
    const time_t t = curl_getdate(value.c_str(), nullptr);
    if (t == -1) return std::nullopt;
    return t;
}

}  // namespace ts::firebase::detail
