// The browser build's HTTP: the page's XMLHttpRequest. Its jobs run on the page's one thread
// between frames, so a request is made synchronously and answers on 127.0.0.1 or a nearby
// server in milliseconds; the browser enforces its own time limit and same-origin rules.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/firebase/transport.h"

// Returns malloc'd "STATUS\nRETRY-AFTER\nBODY" (STATUS 0: no answer, the reason as the body).
EM_JS(char*, ts_http_request,
      (const char* method, const char* url, const char* body, const char* contentType), {
          let out;
          try {
              const x = new XMLHttpRequest();
              x.open(UTF8ToString(method), UTF8ToString(url), false);
              const type = UTF8ToString(contentType);
              if (type) x.setRequestHeader("Content-Type", type);
              x.send(body ? UTF8ToString(body) : null);
              out = x.status + "\n" + (x.getResponseHeader("Retry-After") || "") + "\n" +
                    x.responseText;
          } catch (e) {
              out = "0\n\n" + (e && e.message ? e.message : String(e));
          }
          const n = lengthBytesUTF8(out) + 1;
          const p = _malloc(n);
          stringToUTF8(out, p, n);
          return p;
      });

namespace ts::firebase::detail {
namespace {

ReadResult request(const char* method, const std::string& url, const std::string* body,
                   const std::string& contentType, const HttpOptions& o, SystemTime now) {
    ReadResult r;
    if (o.abort && o.abort->load()) {
        r.error = "cancelled";
        return r;
    }
    char* raw =
        ts_http_request(method, url.c_str(), body ? body->c_str() : nullptr, contentType.c_str());
    std::string answer(raw);
    std::free(raw);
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
    if (text.size() > o.maxBodyBytes) {
        r.error = "response body larger than " + kib(o.maxBodyBytes);
        return r;
    }
    r.outcome = ReadResult::Outcome::Ok;
    r.body = std::move(text);
    return r;
}

}  // namespace

bool httpAvailable(std::string*) {
    return true;
}

ReadResult httpGet(const std::string& url, const HttpOptions& o, SystemTime now) {
    return request("GET", url, nullptr, "", o, now);
}

ReadResult httpPost(const std::string& url, const std::string& body, const std::string& contentType,
                    const HttpOptions& o) {
    return request("POST", url, &body, contentType, o, std::chrono::system_clock::now());
}

std::optional<time_t> parseHttpDate(const std::string& value) {
    // IMF-fixdate, then the obsolete RFC 850 and asctime forms; always GMT.
    for (const char* format :
         {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        std::tm tm{};
        const char* end = strptime(value.c_str(), format, &tm);
        if (end != nullptr && *end == '\0') return timegm(&tm);
    }
    return std::nullopt;
}

}  // namespace ts::firebase::detail
