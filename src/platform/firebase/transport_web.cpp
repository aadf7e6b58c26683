// The browser build's HTTP: the page's asynchronous XMLHttpRequest. A request never holds up a
// frame: the page goes on while it is under way and the answer comes back through the event
// loop. The browser enforces its own same-origin rules; the total time limit is the request's.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/firebase/transport.h"

// Starts request `id`; its answer comes back through ts_http_done as malloc'd
// "STATUS\nRETRY-AFTER\nBODY" (STATUS 0: no answer, the reason as the body).
EM_JS(void, ts_http_start,
      (int id, const char* method, const char* url, const char* body, const char* contentType,
       int timeoutMs),
      {
          function answer(text) {
              // lengthBytesUTF8 leaves out the closing NUL, so one byte is added for it. The block
              // then belongs to ts_http_done, which frees it.
              const n = lengthBytesUTF8(text) + 1;
              const p = _malloc(n);
              stringToUTF8(text, p, n);
              _ts_http_done(id, p);
          }
          try {
              const x = new XMLHttpRequest();
              x.open(UTF8ToString(method), UTF8ToString(url), true);
              x.timeout = timeoutMs;
              const type = UTF8ToString(contentType);
              if (type) x.setRequestHeader("Content-Type", type);
              x.onload = function() {
                  // A header that is absent, or that the server does not expose to another origin,
                  // reads as null and becomes an empty line, so both separators are still there.
                  const retry = x.getResponseHeader("Retry-After") || "";
                  answer(x.status + "\n" + retry + "\n" + x.responseText);
              };
              x.onerror = function() {
                  answer("0\n\nthe request failed (network or refused)");
              };
              x.ontimeout = function() {
                  answer("0\n\ntimed out after " + timeoutMs + " ms");
              };
              x.send(body ? UTF8ToString(body) : null);
          } catch (e) {
              const why = e && e.message ? e.message : String(e);
              // open and send can throw at once. The timer puts the answer off until ts_http_start
              // has returned, so this failure too reaches the callback from the event loop.
              setTimeout(
                  function() { answer("0\n\n" + why); }, 0);
          }
      });

namespace ts::firebase::detail {
namespace {

// What ts_http_done needs after the starting call has returned. The options are held by value
// because the caller's reference may be gone by then.
struct Pending {
    HttpOptions options;
    SystemTime now;
    HttpDone done;
};

std::map<int, Pending>& pending() {
    static std::map<int, Pending> requests;
    return requests;
}

ReadResult readAnswer(const std::string& answer, const HttpOptions& o, SystemTime now) {
    ReadResult r;
    if (o.abort && o.abort->load()) {
        r.error = "cancelled";
        return r;
    }
    // Just the first two newlines separate, so the body may hold more. In "429\n120\nwait" they
    // sit at 3 and 7, which gives the code 429, the header "120" and the body "wait".
    const auto nl1 = answer.find('\n');
    const auto nl2 = answer.find('\n', nl1 + 1);
    const long code = std::strtol(answer.c_str(), nullptr, 10);
    const std::string retryAfter = trim(answer.substr(nl1 + 1, nl2 - nl1 - 1));
    std::string text = answer.substr(nl2 + 1);
    if (code == 0) {
        r.error = text.empty() ? std::string("no answer") : text;
        return r;
    }
    if (code == 429) {
        r.outcome = ReadResult::Outcome::Throttled;
        r.throttledUntil = parseRetryAfter(retryAfter, now);
        r.error = retryAfter.empty() ? "HTTP 429 without Retry-After"
                                     : "HTTP 429, Retry-After: " + retryAfter;
        return r;
    }
    if (code < 200 || code >= 300) {
        r.error = "HTTP " + std::to_string(code);
        return r;
    }
    // A body of exactly maxBodyBytes passes. The check sees the whole text after it has arrived,
    // so it does not shorten the download.
    if (text.size() > o.maxBodyBytes) {
        r.error = "response body larger than " + kib(o.maxBodyBytes);
        return r;
    }
    r.outcome = ReadResult::Outcome::Ok;
    r.body = std::move(text);
    return r;
}

void start(const char* method, const std::string& url, const std::string* body,
           const std::string& contentType, const HttpOptions& o, SystemTime now, HttpDone done) {
    // A request already cancelled is not handed to the browser. Here done runs before start
    // returns, so a caller must be ready for its callback inside the call.
    if (o.abort && o.abort->load()) {
        ReadResult r;
        r.error = "cancelled";
        done(std::move(r));
        return;
    }
    static int nextId = 0;
    const int id = ++nextId;
    // Stored before the request starts, so that the answer finds its entry by id.
    pending()[id] = Pending{o, now, std::move(done)};
    // The strings need to live only for this call: the script copies them with UTF8ToString before
    // it returns.
    ts_http_start(id, method, url.c_str(), body ? body->c_str() : nullptr, contentType.c_str(),
                  static_cast<int>(o.totalTimeout.count()));
}

}  // namespace

bool httpAvailable(std::string*) {
    return true;
}

void httpGetAsync(const std::string& url, const HttpOptions& o, SystemTime now, HttpDone done) {
    start("GET", url, nullptr, "", o, now, std::move(done));
}

void httpPostAsync(const std::string& url, const std::string& body, const std::string& contentType,
                   const HttpOptions& o, HttpDone done) {
    start("POST", url, &body, contentType, o, std::chrono::system_clock::now(), std::move(done));
}

std::optional<time_t> parseHttpDate(const std::string& value) {
    // IMF-fixdate, then the obsolete RFC 850 and asctime forms; always GMT.
    for (const char* format :
         {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        // A fresh tm for each format keeps fields of a half-matched attempt out of the next one.
        std::tm tm{};
        const char* end = strptime(value.c_str(), format, &tm);
        if (end != nullptr && *end == '\0') return timegm(&tm);
    }
    return std::nullopt;
}

}  // namespace ts::firebase::detail

extern "C" EMSCRIPTEN_KEEPALIVE void ts_http_done(int id, char* answer) {
    using namespace ts::firebase::detail;
    const std::string text(answer);
    std::free(answer);
    auto it = pending().find(id);
    if (it == pending().end()) return;
    // Taken out of the map before done runs, because done may start another request and so change
    // the map.
    Pending p = std::move(it->second);
    pending().erase(it);
    p.done(readAnswer(text, p.options, p.now));
}
