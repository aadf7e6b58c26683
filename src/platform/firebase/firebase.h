#pragma once
// The remote-configuration and analytics clients: our own layer with the operations the game's
// remote-config manager asks for.
//
// Remote configuration reads one JSON object of key → number, boolean or text from a source:
// the bundled assets/remote_config.json (the default), a file:// path (or a plain path), or an
// http(s):// address fetched with libcurl (connect and total timeouts, a 64 KiB cap; HTTP 429
// with Retry-After means throttled until then; in the browser the page's asynchronous request).
// Fetches run on the client's worker threads and so do the continuations attached to its tasks.
// Every operation may be called from any thread; the main thread never waits for the network.
//
// Analytics appends each event as a JSON line {"time", "name"} to a file in the data folder
// and, with an upload address, posts them in the background (a thread; in the browser timers
// and asynchronous requests) from a bounded queue that keeps them while the network is down,
// waiting out a 429's Retry-After; what is still unsent when the run ends waits in
// <events file>.pending for the next run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/firebase/task.h"

namespace ts::firebase {

using SystemTime = std::chrono::system_clock::time_point;
using NowFn = std::function<SystemTime()>;

// Whether the client can work at all, or why not.
enum class DependencyStatus {
    Available,
    UnavailableMissing,     // the source file is not there
    UnavailableUnreadable,  // the source file is there but cannot be read
    UnavailableOther,       // the HTTP library could not be set up
};
std::string_view toString(DependencyStatus s);

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { None, Throttled, Error };
std::string_view toString(LastFetchStatus s);
std::string_view toString(FetchFailureReason r);

// The record of the latest fetch. Before any fetch has finished: Failure with reason None.
struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Failure;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::None;
    SystemTime throttledEndTime{};  // meaningful when throttled
    SystemTime fetchTime{};         // of the latest successful fetch
    std::string lastError;          // why the latest fetch failed, for logs
};

// A boxed number, boolean or text. Typed reads convert the way a remote-config service
// does: texts are parsed ("2.5", "nan", "true", "yes", "1"), anything unparsable reads 0 or
// false.
class Value {
  public:
    enum class Type { Number, Boolean, Text };
    Value() = default;
    Value(int v) : type_(Type::Number), number_(v), integer_(true) {}
    Value(long long v) : type_(Type::Number), number_(static_cast<double>(v)), integer_(true) {}
    Value(double v) : type_(Type::Number), number_(v) {}
    Value(bool v) : type_(Type::Boolean), boolean_(v) {}
    Value(const char* v) : text_(v) {}
    Value(std::string v) : text_(std::move(v)) {}

    Type type() const { return type_; }
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;
    bool operator==(const Value& o) const;

  private:
    Type type_ = Type::Text;
    double number_ = 0;
    [[maybe_unused]] bool integer_ = false;
    bool boolean_ = false;
    std::string text_;
};

enum class ValueSource { Static, Default, Remote };

// What a read returns: the value and where it came from (Static: neither fetched nor a
// default, and reads 0, false or "").
struct ConfigValue {
    Value value;
    ValueSource source = ValueSource::Static;
    double doubleValue() const { return value.asDouble(); }
    bool booleanValue() const { return value.asBool(); }
    std::string stringValue() const { return value.asString(); }
};

// The ordered key → default list the game hands over (order kept as given).
using Defaults = std::vector<std::pair<std::string, Value>>;

struct App {
    std::string name = "default";
};

struct RemoteConfigOptions {
    std::string source;       // empty: bundledPath
    std::string bundledPath;  // assets/remote_config.json
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{10000};
    std::size_t maxBodyBytes = 64 * 1024;
    // A 429 without a usable Retry-After still throttles, for this long.
    std::chrono::seconds defaultThrottle{60};
    NowFn now;  // the system clock when empty
    int workerThreads = 2;
};

class RemoteConfig {
  public:
    explicit RemoteConfig(RemoteConfigOptions options);
    ~RemoteConfig();  // cancels transfers under way and joins the workers
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    Task<DependencyStatus> checkDependencies();
    const App& defaultApp() const;
    Task<void> setDefaults(Defaults defaults);
    // cacheExpiration zero always goes to the source; otherwise a success younger than that
    // is reused.
    Task<void> fetch(std::chrono::seconds cacheExpiration);
    ConfigInfo info() const;
    // Makes the latest fetched values the ones reads return; done when this returns (the task
    // is already complete, true when something changed).
    Task<bool> activate();
    ConfigValue getValue(std::string_view key) const;
    std::vector<std::string> keys() const;

    // The source as it appears in logs (no credentials, no query).
    const std::string& sourceDescription() const;
    // Tests: every operation as it is called ("setDefaults AdsPriority,admobAds",
    // "fetch 0", "activate", "get AdsPriority"). Called on the caller's thread.
    void setTraceHook(std::function<void(const std::string&)> hook);
    // Tests: waits until no job is queued or running.
    void waitIdle();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    std::shared_ptr<TaskRunner> runner_;
};

struct AnalyticsOptions {
    std::string eventsPath;  // JSON lines; empty: none written
    std::string uploadUrl;   // http(s); empty: no upload
    std::size_t queueCapacity = 256;
    std::size_t batchSize = 20;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{10000};
    std::chrono::milliseconds retryMin{1000};
    std::chrono::milliseconds retryMax{60000};
    NowFn now;
    // Asked from the uploader thread before each attempt; must be thread-safe.
    std::function<bool()> online;
};

class Analytics {
  public:
    explicit Analytics(AnalyticsOptions options);
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    void logEvent(std::string_view name);

    // The names logged in this run, oldest first (the latest 256).
    std::vector<std::string> loggedNames() const;
    std::size_t pendingUploads() const;
    std::size_t uploadedCount() const;
    std::size_t droppedCount() const;
    // Tries an upload now rather than at the next retry (the network came back).
    void wakeUploader();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "2026-12-22T21:50:00.123Z"
std::string isoUtc(SystemTime t);

}  // namespace ts::firebase
