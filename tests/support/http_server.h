#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one thread accepts on an ephemeral port, each
// connection is served on its own thread, and each request gets the next scripted response in
// order of arrival (the last one repeats). A response can stall before answering, to test
// timeouts and overlapping requests; stop() cuts any stall short.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ts::test {

struct HttpResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds stall{0};  // wait this long before answering
    bool closeWithoutAnswer = false;     // after the stall, hang up instead
};

struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class HttpServer {
  public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/config.json") const;

    // Replaces the script.
    void respond(std::vector<HttpResponse> script);
    void respond(HttpResponse r) { respond(std::vector<HttpResponse>{std::move(r)}); }

    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until at least `n` requests have arrived; false on time-out.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

    void stop();

  private:
    void run();
    void serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::deque<HttpResponse> script_;
    HttpResponse last_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
    std::vector<std::thread> connections_;  // accept thread only
};

}  // namespace ts::test
