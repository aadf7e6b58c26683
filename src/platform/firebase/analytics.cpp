/*
 * Turns each logged event into one JSON line, appends it to the events file and, when uploading is
 * on, adds it to a bounded queue. One uploader, a thread or in the browser a chain of timers,
 * takes batches from the front of that queue, posts them and lets settle() remove what was
 * accepted or set the next waiting time. The mutex `m` guards the state shared by callers and
 * uploader and is not held during a request. The constructor refills the queue from the previous
 * run before uploading starts, and the destructor stops the uploader before saving the rest.
 */
#include <fcntl.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/engine/files.h"
#include "platform/engine/log.h"
#include "platform/firebase/firebase.h"
#include "platform/firebase/transport.h"

namespace ts::firebase {

namespace {
// Limits only the history that loggedNames() returns; the upload queue has its own capacity.
constexpr std::size_t kNamesKept = 256;
}

struct Analytics::Impl {
    AnalyticsOptions o;
    std::string uploadDisplay;
    // Set in the constructor before the uploader starts and not changed afterwards, which is why
    // it may be read without the lock.
    bool uploading = false;

    mutable std::mutex m;
    std::condition_variable cv;
    std::FILE* file = nullptr;
    // After a failed open it stops further attempts to open the file. After a failed write the
    // file stays open and later events are still written, but the error is not logged again.
    bool fileFailed = false;
    bool pendingRefused = false;
    std::deque<std::string> names;
    struct Entry {
        std::uint64_t seq;
        std::string line;
    };
    std::deque<Entry> queue;
    // Sequence numbers only rise and are not reused within a run, so an entry can be recognised
    // even after others have left the front of the queue.
    std::uint64_t nextSeq = 1;
    std::size_t uploaded = 0;
    std::size_t dropped = 0;
    bool stop = false;
    // Asks the uploader to skip the current wait. It stays set until the uploader next has events
    // to send, so a wake during a request is not lost.
    bool woken = false;
    std::atomic<bool> abort{false};
    std::thread uploader;

    SystemTime now() const { return o.now ? o.now() : std::chrono::system_clock::now(); }

    // Events still waiting for the upload when a run ends are kept here for the next run.
    std::string pendingPath() const {
        return o.eventsPath.empty() ? "" : o.eventsPath + ".pending";
    }

    void loadPending() {
        const std::string path = pendingPath();
        if (path.empty()) return;
        // Bounded like the queue it refills: a full queue of long events fits with room to spare.
        const std::size_t cap = std::max<std::size_t>(o.queueCapacity, 1) * 4096 + (1u << 20);
        // With the default capacity of 256 the limit is 256 * 4096 + 1048576 bytes, which is 2
        // MiB.
        files::ReadResult f = files::readBounded(path, {cap, false});
        if (f.missing()) return;
        if (!f.ok()) {
            log::error("Analytics: cannot read the unsent events in {}: {}", path, f.reason);
            pendingRefused = true;  // said once; not written over at the end either
            return;
        }
        std::size_t start = 0;
        while (start < f.text.size()) {
            std::size_t end = f.text.find('\n', start);
            if (end == std::string::npos) break;  // a line cut short by a crash is dropped
            // Blank lines are skipped and the others get new sequence numbers. "a\n\nb\nc" queues
            // a and b; c has no line end and is left out.
            if (end > start) queue.push_back({nextSeq++, f.text.substr(start, end - start)});
            start = end + 1;
        }
        while (queue.size() > std::max<std::size_t>(o.queueCapacity, 1)) queue.pop_front();
        // The file goes once its events are queued, so that the next run does not load them a
        // second time.
        std::remove(path.c_str());
    }

    // Reads the queue without the lock, so it may run only after the uploader has ended, as the
    // destructor arranges.
    void savePending() {
        const std::string path = pendingPath();
        if (path.empty() || pendingRefused) return;
        if (queue.empty()) return;
        std::string why;
        const int fd = files::openPrivate(path, O_WRONLY | O_CREAT | O_TRUNC, &why);
        // On success the stream owns the descriptor and fclose closes both. If fdopen fails, the
        // descriptor is still ours to close.
        std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!f) {
            if (fd >= 0) {
                // Taken before close, which may change errno.
                why = std::strerror(errno);
                ::close(fd);
            }
            log::error("Analytics: cannot keep {} unsent events in {}: {}", queue.size(), path,
                       why);
            return;
        }
        for (const Entry& e : queue) std::fprintf(f, "%s\n", e.line.c_str());
        std::fclose(f);
    }

    void openFile() {
        if (o.eventsPath.empty()) return;
        std::string why;
        const int fd = files::openPrivate(o.eventsPath, O_WRONLY | O_CREAT | O_APPEND, &why);
        if (fd >= 0) file = ::fdopen(fd, "a");
        if (!file) {
            if (fd >= 0) {
                why = std::strerror(errno);
                ::close(fd);
            }
            fileFailed = true;
            log::error("Analytics: cannot open {} for writing: {}", o.eventsPath, why);
        }
    }

    // The uploader's state, kept under `m`: when the next attempt may start and how long a
    // failure waits (doubling up to retryMax).
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds backoff{0};
    Clock::time_point nextAttempt{};
    // Limits the log to one warning when an outage begins and one line when it ends, however many
    // attempts fail between.
    bool failing = false;

    struct Batch {
        std::string body;
        std::uint64_t lastSeq = 0;
    };
    // The oldest events, batchSize at most, as one NDJSON body. Under `m`, queue not empty.
    Batch takeBatch() const {
        Batch b;
        // A batch size of 0 counts as 1. The lines are copied and the entries stay queued until
        // settle() sees a success, so a failed post loses nothing. With 45 events and a batch size
        // of 20, the batches hold 20, 20 and 5.
        const std::size_t n = std::min(o.batchSize ? o.batchSize : 1, queue.size());
        for (std::size_t i = 0; i < n; ++i) b.body += queue[i].line + "\n";
        b.lastSeq = queue[n - 1].seq;
        return b;
    }

    detail::HttpOptions httpOptions() const {
        detail::HttpOptions h;
        h.connectTimeout = o.connectTimeout;
        h.totalTimeout = o.totalTimeout;
        return h;
    }

    // Under `m`: what an attempt's answer means for the queue and the next attempt.
    void settle(const detail::ReadResult& r, std::uint64_t lastSeq) {
        if (r.outcome == detail::ReadResult::Outcome::Ok) {
            // The queue may have dropped its oldest entries meanwhile: go by sequence.
            std::size_t sent = 0;
            // If events 1 to 20 were posted and 1 to 3 were dropped for lack of room meanwhile,
            // this removes 4 to 20 and counts 17 as uploaded.
            while (!queue.empty() && queue.front().seq <= lastSeq) {
                queue.pop_front();
                ++sent;
            }
            uploaded += sent;
            backoff = o.retryMin;
            // The next batch may go at once, so a backlog drains without pauses.
            nextAttempt = Clock::now();
            if (failing) log::info("Analytics: upload to {} works again", uploadDisplay);
            failing = false;
            return;
        }
        if (!failing)
            log::warning("Analytics: upload to {} failed: {}; keeping {} events", uploadDisplay,
                         r.error, queue.size());
        failing = true;
        auto wait = backoff;
        // A server that says how long to stay away (429 with Retry-After) is taken at its word.
        if (r.throttledUntil) {
            // The server's time is on the system clock but waits run on the steady clock, so it is
            // turned into a remaining duration. A time already past gives a negative value, and
            // the maximum below then keeps the normal wait.
            const auto asked = std::chrono::duration_cast<std::chrono::milliseconds>(
                *r.throttledUntil - std::chrono::system_clock::now());
            wait = std::max(wait, asked);
        }
        nextAttempt = Clock::now() + wait;
        // With the default limits, successive failures wait 1, 2, 4, 8, 16, 32 and then 60
        // seconds, as 64 is cut to retryMax. A success resets this to retryMin.
        backoff = std::min(backoff * 2, o.retryMax);
    }

#ifdef __EMSCRIPTEN__
    // The browser's page has one thread: the uploader is a timer and an asynchronous request.
    // Callbacks hold `life` weakly, so one that arrives after the end finds nothing to do.
    std::shared_ptr<int> life = std::make_shared<int>(0);
    bool inFlight = false;
    unsigned timerGen = 0;

    void kick() {
        schedule(std::chrono::milliseconds(0));
    }

    void schedule(std::chrono::milliseconds delay) {
        struct Timer {
            std::weak_ptr<int> life;
            Impl* impl;
            unsigned gen;
        };
        // Raising the generation makes timers already under way do nothing when they fire, so only
        // the newest one leads to pump(). The callback owns this object and frees it.
        auto* t = new Timer{life, this, ++timerGen};
        emscripten_async_call(
            [](void* p) {
                std::unique_ptr<Timer> timer(static_cast<Timer*>(p));
                // `life` must be tested first: once it has expired, `impl` points to a destroyed
                // object and may not be followed.
                if (timer->life.lock() && timer->gen == timer->impl->timerGen) timer->impl->pump();
            },
            t, static_cast<int>(std::max<long long>(0, delay.count())));
    }

    void pump() {
        // One request at a time: a second one would take the same entries from the front of the
        // queue. The timer chain ends when the queue is empty, and the next kick() starts it
        // again.
        if (stop || inFlight || queue.empty()) return;
        if (woken) {
            woken = false;
            nextAttempt = Clock::now();
        }
        if (Clock::now() < nextAttempt) {
            // The cast rounds down, so 0.4 ms left would become 0 and the timer would fire too
            // early; the extra millisecond avoids repeated early wake-ups.
            schedule(
                std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - Clock::now()) +
                std::chrono::milliseconds(1));
            return;
        }
        if (o.online && !o.online()) {
            // Offline: keep everything and look again a little later.
            nextAttempt = Clock::now() + o.retryMin;
            schedule(o.retryMin);
            return;
        }
        const Batch b = takeBatch();
        inFlight = true;
        std::weak_ptr<int> alive = life;
        detail::httpPostAsync(o.uploadUrl, b.body, "application/x-ndjson", httpOptions(),
                              [this, alive, seq = b.lastSeq](detail::ReadResult r) {
                                  // Tested before `this` is touched, because the answer can arrive
                                  // after the destructor has run.
                                  if (!alive.lock()) return;
                                  inFlight = false;
                                  if (stop) return;
                                  settle(r, seq);
                                  pump();
                              });
    }
#else
    void kick() {
        cv.notify_all();
    }

    // Holds the lock throughout, except while it waits, calls online() or posts. After each of
    // these it looks at `stop` again before going on.
    void run() {
        std::unique_lock lk(m);
        while (!stop) {
            if (queue.empty()) {
                cv.wait(lk, [&] { return stop || !queue.empty(); });
                continue;
            }
            if (woken) {
                woken = false;
                nextAttempt = Clock::now();
            }
            if (Clock::now() < nextAttempt) {
                // New events also notify the condition variable, but this test ignores them, so
                // logging does not shorten the wait after a failure.
                cv.wait_until(lk, nextAttempt, [&] { return stop || woken; });
                continue;
            }
            // Released because online() is the caller's code and may be slow; logEvent() would
            // otherwise have to wait for it.
            lk.unlock();
            const bool on = !o.online || o.online();
            lk.lock();
            if (stop) break;
            if (!on) {
                // Offline: keep everything and look again a little later.
                nextAttempt = Clock::now() + o.retryMin;
                continue;
            }
            // The queue cannot have become empty while unlocked: only settle(), on this thread,
            // empties it, and logEvent() drops an entry only after adding one.
            const Batch b = takeBatch();
            lk.unlock();
            detail::HttpOptions h = httpOptions();
            h.abort = &abort;
            const detail::ReadResult r =
                detail::httpPost(o.uploadUrl, b.body, "application/x-ndjson", h);
            lk.lock();
            if (stop) break;
            settle(r, b.lastSeq);
        }
    }
#endif
};

Analytics::Analytics(AnalyticsOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->o = std::move(options);
    if (!impl_->o.uploadUrl.empty()) {
        const detail::SourceSpec s = detail::parseSource(impl_->o.uploadUrl);
        if (s.kind != detail::SourceSpec::Kind::Http) {
            log::error(
                "Analytics: the upload address must start with https:// or http://; "
                "events are only written to the file");
        } else if (std::string why; !detail::httpAvailable(&why)) {
            log::error("Analytics: no upload: libcurl: {}", why);
        } else {
            impl_->uploadDisplay = s.display;
            impl_->uploading = true;
            impl_->backoff = impl_->o.retryMin;
            impl_->nextAttempt = Impl::Clock::now();
            // Must come before the uploader starts: it fills the queue without the lock, and it
            // puts the older events ahead of this run's.
            impl_->loadPending();
#ifdef __EMSCRIPTEN__
            impl_->kick();
#else
            impl_->uploader = std::thread([this] { impl_->run(); });
#endif
        }
    }
}

// The order matters. `stop` is set under the lock so that a uploader about to wait cannot miss it,
// `abort` tells a running transfer to end, and the join makes the queue ours before the unsent
// events are saved.
Analytics::~Analytics() {
    {
        std::lock_guard lock(impl_->m);
        impl_->stop = true;
    }
    impl_->abort = true;
    impl_->cv.notify_all();
    if (impl_->uploader.joinable()) impl_->uploader.join();
    if (impl_->uploading) impl_->savePending();
    if (impl_->file) std::fclose(impl_->file);
}

void Analytics::logEvent(std::string_view name) {
    nlohmann::json j;
    j["time"] = isoUtc(impl_->now());
    j["name"] = std::string(name);
    // Bytes in the name that are not valid UTF-8 become the replacement character; the default
    // handler would throw here.
    const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    {
        std::lock_guard lock(impl_->m);
        impl_->names.emplace_back(name);
        if (impl_->names.size() > kNamesKept) impl_->names.pop_front();
        if (!impl_->file && !impl_->fileFailed) impl_->openFile();  // at the first event
        // Flushed after each event, so lines already logged survive a crash of the process.
        if (impl_->file) {
            if (std::fputs((line + "\n").c_str(), impl_->file) < 0 ||
                std::fflush(impl_->file) != 0) {
                if (!impl_->fileFailed)
                    log::error("Analytics: cannot write to {}: {}", impl_->o.eventsPath,
                               std::strerror(errno));
                impl_->fileFailed = true;
            }
        }
        if (impl_->uploading) {
            impl_->queue.push_back({impl_->nextSeq++, line});
            if (impl_->queue.size() > std::max<std::size_t>(impl_->o.queueCapacity, 1)) {
                impl_->queue.pop_front();
                // Only the first drop is logged; later ones just raise the count that
                // droppedCount() returns.
                if (impl_->dropped++ == 0)
                    log::warning("Analytics: the upload queue is full; dropping the oldest events");
            }
        }
    }
    // Done after the lock is released, so that a woken uploader can take it straight away.
    if (impl_->uploading) impl_->kick();
}

std::vector<std::string> Analytics::loggedNames() const {
    std::lock_guard lock(impl_->m);
    return {impl_->names.begin(), impl_->names.end()};
}

std::size_t Analytics::pendingUploads() const {
    std::lock_guard lock(impl_->m);
    return impl_->queue.size();
}

std::size_t Analytics::uploadedCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->uploaded;
}

std::size_t Analytics::droppedCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->dropped;
}

void Analytics::wakeUploader() {
    {
        std::lock_guard lock(impl_->m);
        impl_->woken = true;
    }
    if (impl_->uploading) impl_->kick();
}

}  // namespace ts::firebase
