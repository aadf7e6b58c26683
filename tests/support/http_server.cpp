/*
 * Answers HTTP requests on the loopback interface from a script, recording each request it has
 * read. The constructor binds the port and starts the accept thread, which gives every connection
 * a thread of its own; that thread reads one request, picks a response, waits out its stall,
 * answers and closes. The script, the fallback response and the recorded requests are shared with
 * the test's thread under one mutex. A single atomic flag ends all the loops, and stop() returns
 * from its first call only after every thread has been joined.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace ts::test {
namespace {

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Sends until all bytes are out, since send() may take only part of them. MSG_NOSIGNAL turns a
// client that hung up into an error return instead of a SIGPIPE that would end the test process.
void sendAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

std::string lower(std::string s) {
    // tolower() is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

HttpServer::HttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below reads back which one.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Until a test scripts something, every request gets status 200 with an empty JSON object.
    last_.body = "{}";
    // Started last, because run() uses the listening socket at once.
    thread_ = std::thread([this] { run(); });
}

HttpServer::~HttpServer() {
    stop();
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::respond(std::vector<HttpResponse> script) {
    std::lock_guard lock(mutex_);
    script_.assign(script.begin(), script.end());
    // An empty script leaves the previous fallback in place, so that response goes on repeating.
    if (!script_.empty()) last_ = script_.back();
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool HttpServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so requests that arrived earlier count too.
    return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

void HttpServer::stop() {
    // Only the first call does the work, so the destructor may follow an explicit stop().
    if (stopping_.exchange(true)) return;
    // Join before closing: the accept thread polls this descriptor until it sees the flag.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void HttpServer::run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms limit lets the loop notice the stop flag when no client connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
    // Joined here, so joining the accept thread also waits for every connection.
    for (auto& t : connections_) t.join();
}

void HttpServer::serve(int fd) {
    // Read the head, then as much body as Content-Length says.
    std::string data;
    std::size_t headEnd = std::string::npos;
    // Appends what has arrived to data; false after two silent seconds, on an error or when the
    // client closes.
    auto readMore = [&]() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (stopping_ || !readMore()) return;
    HttpRequest req;
    {
        const std::string head = data.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto sp1 = first.find(' ');
        const auto sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            const std::string line = head.substr(pos, e - pos);
            if (auto c = line.find(':'); c != std::string::npos) {
                std::string v = line.substr(c + 1);
                while (!v.empty() && v.front() == ' ') v.erase(v.begin());
                // Lower-case names make lookups independent of the client's spelling; a repeated
                // header keeps its last value.
                req.headers[lower(line.substr(0, c))] = v;
            }
            pos = e + 2;
        }
    }
    std::size_t want = 0;
    if (auto it = req.headers.find("content-length"); it != req.headers.end())
        want = std::stoul(it->second);
    // With the head ending at 40 and a length of 10, this reads until 54 bytes are in. A body cut
    // short is still recorded as far as it came.
    while (data.size() < headEnd + 4 + want)
        if (stopping_ || !readMore()) break;
    req.body = data.substr(headEnd + 4, want);
    HttpResponse r;
    {
        // Recording and choosing share one lock, so the order of requests matches the order of
        // responses: a script of A, B answers A, B, B, B.
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
        if (script_.empty()) {
            r = last_;
        } else {
            r = script_.front();
            script_.pop_front();
        }
    }
    // Signalled before the stall, so a test can act while the answer is still pending.
    cv_.notify_all();

    const auto until = std::chrono::steady_clock::now() + r.stall;
    // Sleeps in short slices so that stop() can cut a long stall short.
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (stopping_ || r.closeWithoutAnswer) return;
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonPhrase(r.status) +
                      "\r\nContent-Length: " + std::to_string(r.body.size()) +
                      "\r\nConnection: close\r\n";
    bool typed = false;
    for (const auto& [k, v] : r.headers) {
        out += k + ": " + v + "\r\n";
        if (lower(k) == "content-type") typed = true;
    }
    // JSON is the default type unless the script set its own, in whatever letter case.
    if (!typed) out += "Content-Type: application/json\r\n";
    out += "\r\n" + r.body;
    sendAll(fd, out);
}

}  // namespace ts::test
