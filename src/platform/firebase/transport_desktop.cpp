// The desktop build's HTTP: libcurl, called from the worker threads.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/firebase/transport.h"

namespace ts::firebase::detail {
namespace {

// What one request gathers. libcurl hands it to the callbacks below as their user pointer, and
// perform() reads it once the transfer is over. maxBody starts at 0, which refuses any non-empty
// body, so the caller must set it; abort is borrowed and may be null.
struct Transfer {
    std::string body;
    std::size_t maxBody = 0;
    bool tooBig = false;
    std::string retryAfter;
    const std::atomic<bool>* abort = nullptr;
};

// Called once for each piece of the body as it arrives. A body of exactly maxBody bytes passes,
// and the piece that would go beyond it is dropped whole.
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

// Called for each header line, status lines included. Names are compared in lower case because
// HTTP header names ignore case.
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
    // A non-zero return makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which perform()
    // reports as "cancelled".
    return t->abort && t->abort->load() ? 1 : 0;
}

// libcurl is opened at the first request, not at start: with the TLS, Kerberos and LDAP
// libraries it brings, loading it costs every process several milliseconds, and a headless,
// offline or cached run may never ask for the network.
struct Curl {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    time_t (*getdate)(const char*, const time_t*) = nullptr;
    std::string error;  // why it could not be used, or empty
};

// Looks up one function and stores it in fn. Only the first missing name is kept in error, and
// later failures leave it alone.
template <class F>
bool bind(void* lib, const char* name, F& fn, std::string& error) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (fn == nullptr && error.empty()) error = std::string("libcurl.so.4 has no ") + name;
    return fn != nullptr;
}

// Opened and set up once, from whichever thread asks first; kept open to the end.
const Curl& curl() {
    // Initialisation of a local static runs once even when several threads arrive together; the
    // others wait for it. A failure is kept as well, so a library that did not load is not tried
    // again in this process.
    static const Curl c = [] {
        Curl k;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char* why = dlerror();
            k.error = std::string("cannot load libcurl.so.4: ") + (why ? why : "unknown reason");
            return k;
        }
        bool ok = bind(lib, "curl_global_init", k.globalInit, k.error);
        // bind() stands before ok so that each name is looked up even after an earlier one was
        // missing.
        ok = bind(lib, "curl_easy_init", k.easyInit, k.error) && ok;
        ok = bind(lib, "curl_easy_setopt", k.easySetopt, k.error) && ok;
        ok = bind(lib, "curl_easy_perform", k.easyPerform, k.error) && ok;
        ok = bind(lib, "curl_easy_getinfo", k.easyGetinfo, k.error) && ok;
        ok = bind(lib, "curl_easy_cleanup", k.easyCleanup, k.error) && ok;
        ok = bind(lib, "curl_easy_strerror", k.easyStrerror, k.error) && ok;
        ok = bind(lib, "curl_slist_append", k.slistAppend, k.error) && ok;
        ok = bind(lib, "curl_slist_free_all", k.slistFreeAll, k.error) && ok;
        ok = bind(lib, "curl_getdate", k.getdate, k.error) && ok;
        if (!ok) return k;
        if (const CURLcode rc = k.globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
            k.error = k.easyStrerror(rc);
        return k;
    }();
    return c;
}

// Loopback addresses never go through a proxy from the environment.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"NO_PROXY", "no_proxy"})
        if (const char* v = std::getenv(name); v && *v) return std::string(v) + "," + list;
    return list;
}

// Made only once curl() has loaded without an error.
struct Easy {
    // Calls through a pointer that is null when loading failed, hence httpAvailable() comes first
    // in httpGet() and httpPost(). The handle itself can still be null and is checked there.
    CURL* h = curl().easyInit();
    // libcurl does not copy the list, so it has to live until the transfer is over; the destructor
    // frees it.
    curl_slist* headers = nullptr;
    ~Easy() {
        if (headers) curl().slistFreeAll(headers);
        if (h) curl().easyCleanup(h);
    }
};

// Runs the transfer prepared in e and sorts its outcome. r starts as Error, so the early returns
// only fill in the reason. The request blocks the calling thread until it ends, fails or reaches
// totalTimeout.
ReadResult perform(Easy& e, Transfer& t, const std::string& url, const HttpOptions& o,
                   SystemTime now, const std::string& noProxy) {
    ReadResult r;
    char err[CURL_ERROR_SIZE] = {0};
    CURL* h = e.h;
    const auto setopt = curl().easySetopt;
    setopt(h, CURLOPT_URL, url.c_str());
    setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which is not sound in a process with
    // several threads.
    setopt(h, CURLOPT_NOSIGNAL, 1L);
    // setopt is variadic and converts nothing, so each number must be passed as exactly the long
    // or curl_off_t that the option expects.
    setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
    setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(o.totalTimeout.count()));
    // Refuses early when the server announces too large a size. onBody() covers responses that
    // announce none.
    setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    setopt(h, CURLOPT_WRITEDATA, &t);
    setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    setopt(h, CURLOPT_HEADERDATA, &t);
    // The progress callback, and with it cancelling, works only with this switched off.
    setopt(h, CURLOPT_NOPROGRESS, 0L);
    setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    setopt(h, CURLOPT_XFERINFODATA, &t);
    setopt(h, CURLOPT_ERRORBUFFER, err);
    setopt(h, CURLOPT_USERAGENT, "tightspot");
    setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    if (e.headers) setopt(h, CURLOPT_HTTPHEADER, e.headers);

    const CURLcode rc = curl().easyPerform(h);
    const std::string limit = "response body larger than " + kib(o.maxBodyBytes);
    // Tested before the general error below, because a stop from onBody() would otherwise show up
    // as a mere write error.
    if (t.tooBig || rc == CURLE_FILESIZE_EXCEEDED) {
        r.error = limit;
        return r;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        r.error = "cancelled";
        return r;
    }
    if (rc != CURLE_OK) {
        // The buffer has the more detailed text but may be left empty, and then the general text
        // for the code is used.
        r.error = *err ? std::string(err) : std::string(curl().easyStrerror(rc));
        return r;
    }
    long code = 0;
    curl().easyGetinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code == 429) {
        r.outcome = ReadResult::Outcome::Throttled;
        // Stays empty when the header is missing or unreadable; the outcome is Throttled all the
        // same.
        r.throttledUntil = parseRetryAfter(t.retryAfter, now);
        r.error = t.retryAfter.empty() ? "HTTP 429 without Retry-After"
                                       : "HTTP 429, Retry-After: " + t.retryAfter;
        return r;
    }
    // libcurl counts a 404 or 500 as a completed transfer, so rc alone does not tell success.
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
    const Curl& c = curl();
    if (!c.error.empty()) {
        if (why) *why = c.error;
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
    e.headers = curl().slistAppend(e.headers, ("Content-Type: " + contentType).c_str());
    // libcurl keeps only the pointer, so body must outlive perform(), which it does as the
    // caller's reference. With the explicit size, a body containing zero bytes is sent whole.
    curl().easySetopt(e.h, CURLOPT_POSTFIELDS, body.data());
    curl().easySetopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    Transfer t;
    t.maxBody = o.maxBodyBytes;
    t.abort = o.abort;
    return perform(e, t, url, o, std::chrono::system_clock::now(), noProxyList());
}

// done runs on the calling thread, before this function returns.
void httpGetAsync(const std::string& url, const HttpOptions& o, SystemTime now, HttpDone done) {
    done(httpGet(url, o, now));
}

void httpPostAsync(const std::string& url, const std::string& body, const std::string& contentType,
                   const HttpOptions& o, HttpDone done) {
    done(httpPost(url, body, contentType, o));
}

// The date parser comes from libcurl, so without the library no date can be read, and
// parseRetryAfter() then understands only plain seconds.
std::optional<time_t> parseHttpDate(const std::string& value) {
    if (!httpAvailable()) return std::nullopt;
    const time_t t = curl().getdate(value.c_str(), nullptr);
    // -1 is curl_getdate's sign for failure, so the second just before the 1970 epoch also counts
    // as no date.
    if (t == -1) return std::nullopt;
    return t;
}

}  // namespace ts::firebase::detail
