/*
 * Fetches a JSON object of settings from a file or web address and serves typed reads from it.
 * Values pass through three maps: finishFetch() fills `fetched`, activate() copies that to
 * `active`, and getValue() looks in `active` first and then in `defaults`. A fetch therefore
 * changes no reads until activate() is called. Fetches run as jobs on the task runner, and the
 * maps and the fetch record are shared under one mutex. The first part holds the conversions of
 * Value, the status names and the UTC time format that these and the analytics use.
 */
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/engine/from_chars.h"
#include "platform/engine/log.h"
#include "platform/firebase/firebase.h"
#include "platform/firebase/transport.h"

namespace ts::firebase {

std::string_view toString(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailableUnreadable:
            return "UnavailableUnreadable";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so
    // compilers can warn when a new enumerator is not handled.
    return "UnavailableOther";
}

std::string_view toString(LastFetchStatus s) {
    switch (s) {
        case LastFetchStatus::Success:
            return "Success";
        case LastFetchStatus::Failure:
            return "Failure";
        case LastFetchStatus::Pending:
            return "Pending";
    }
    return "Failure";
}

std::string_view toString(FetchFailureReason r) {
    switch (r) {
        case FetchFailureReason::None:
            return "None";
        case FetchFailureReason::Throttled:
            return "Throttled";
        case FetchFailureReason::Error:
            return "Error";
    }
    return "Error";
}

std::string isoUtc(SystemTime t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Rounds down rather than towards zero, so the milliseconds stay between 0 and 999 before 1970
    // too. For ms = -1 this gives second -1 and fraction 999, that is 1969-12-31T23:59:59.999Z.
    const time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int frac = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
    std::tm tm{};
    // The form with a caller's buffer, since plain gmtime shares a static one between threads.
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900,
                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

// ---------------------------------------------------------------------------------------------
// Value

namespace {
std::string trimmed(const std::string& s) {
    // The casts to unsigned char below are needed because isspace is undefined for negative char
    // values. Text made only of spaces gives an empty string.
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}
}  // namespace

double Value::asDouble() const {
    switch (type_) {
        case Type::Number:
            return number_;
        case Type::Boolean:
            return boolean_ ? 1.0 : 0.0;
        case Type::Text: {
            std::string t = trimmed(text_);
            const char* first = t.data();
            const char* last = t.data() + t.size();
            // The standard from_chars rules do not accept a leading plus, so it is skipped here:
            // "+2.5" reads as 2.5.
            if (first != last && *first == '+') ++first;
            double d = 0;
            auto [end, ec] = ts::fromChars(first, last, d);
            // The whole text must be a number: "2.5x" stops before the end and reads 0, and so
            // does empty text.
            if (ec != std::errc() || end != last || first == last) return 0.0;
            return d;
        }
    }
    return 0.0;
}

bool Value::asBool() const {
    switch (type_) {
        case Type::Boolean:
            return boolean_;
        case Type::Number:
            // NaN compares unequal to 0, so without the second test it would read as true.
            return number_ != 0 && !std::isnan(number_);
        case Type::Text: {
            std::string t = trimmed(text_);
            // Case and outer spaces do not matter, so " Yes " is true. Words not listed below are
            // false, and so is the text "2", although the number 2 is true.
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return t == "1" || t == "true" || t == "t" || t == "yes" || t == "y" || t == "on";
        }
    }
    return false;
}

std::string Value::asString() const {
    switch (type_) {
        case Type::Text:
            return text_;
        case Type::Boolean:
            return boolean_ ? "true" : "false";
        case Type::Number:
            // Whole numbers are printed without a fraction or exponent: 3.0 gives "3", while 2.5
            // stays "2.5". The bound keeps the cast within long long, and NaN and infinities fail
            // the first test.
            if (std::isfinite(number_) && std::trunc(number_) == number_ &&
                std::fabs(number_) < 1e15)
                return fmt::format("{}", static_cast<long long>(number_));
            return fmt::format("{}", number_);
    }
    return {};
}

bool Value::operator==(const Value& o) const {
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::Number:
            // NaN counts as equal to itself here; otherwise activate() would report a change each
            // time the same NaN was fetched again. Values of different types are never equal, so
            // the number 1 differs from true.
            return number_ == o.number_ || (std::isnan(number_) && std::isnan(o.number_));
        case Type::Boolean:
            return boolean_ == o.boolean_;
        case Type::Text:
            return text_ == o.text_;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// RemoteConfig

using ValueMap = std::map<std::string, Value, std::less<>>;

// Held by shared_ptr and copied into the jobs, so a job or a late answer still has valid state
// when the RemoteConfig itself is gone.
struct RemoteConfig::Impl {
    RemoteConfigOptions o;
    detail::SourceSpec source;
    std::atomic<bool> abort{false};
    App app;

    // Guards the members below it. The options and the source above are set in the constructor and
    // only read afterwards, so they need no lock.
    mutable std::mutex m;
    ValueMap defaults, fetched, active;
    // True from a successful fetch until activate() has taken its values.
    bool fetchedNewer = false;
    // The number of the latest fetch that went to the source; calls answered from the cache or
    // refused do not raise it.
    std::uint64_t fetchSeq = 0;
    bool everSucceeded = false;
    ConfigInfo info;
    std::function<void(const std::string&)> trace;

    SystemTime now() const { return o.now ? o.now() : std::chrono::system_clock::now(); }

    void traceOp(const std::string& what) const {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(m);
            // Copied so that the hook runs without the lock. It may then call back into this
            // client, which would deadlock on the non-recursive mutex otherwise.
            hook = trace;
        }
        if (hook) hook(what);
    }

    // Reads the source and hands the result to `done`: a file there and then, an address
    // through the transport's request that does not wait (on the desktop the worker waits).
    void read(detail::HttpDone done) const {
        using K = detail::SourceSpec::Kind;
        detail::ReadResult r;
        switch (source.kind) {
            case K::File:
                done(detail::readFileCapped(source.location, o.maxBodyBytes));
                return;
            case K::Http: {
                detail::HttpOptions h;
                h.connectTimeout = o.connectTimeout;
                h.totalTimeout = o.totalTimeout;
                h.maxBodyBytes = o.maxBodyBytes;
                // The transport keeps a pointer into this object. The `done` passed by fetch()
                // holds a shared_ptr to it, which keeps the flag alive while the request holds
                // `done`.
                h.abort = &abort;
                detail::httpGetAsync(source.location, h, now(), std::move(done));
                return;
            }
            case K::Unsupported:
                break;
        }
        // For an unsupported source, `location` is handed on as the error text.
        r.error = source.location;
        done(std::move(r));
    }

    // Parses what a fetch read and records the outcome. Only the latest fetch writes the
    // record; an older one finishing late leaves it pending.
    void finishFetch(std::uint64_t seq, detail::ReadResult r) {
        ValueMap values;
        if (r.outcome == detail::ReadResult::Outcome::Ok) {
            std::string why;
            // A body that arrived but does not parse is recorded as an error, so the values
            // fetched earlier stay in place.
            if (!detail::parseValues(r.body, values, &why)) {
                r.outcome = detail::ReadResult::Outcome::Error;
                r.error = why;
            }
        }
        const SystemTime t = now();
        // From here on a throttled result has an end time, which the record and the log line below
        // read without testing.
        if (r.outcome == detail::ReadResult::Outcome::Throttled && !r.throttledUntil)
            r.throttledUntil = t + o.defaultThrottle;
        if (abort.load()) return;  // shutting down: nobody is listening
        {
            std::lock_guard lock(m);
            // If fetch 2 starts while fetch 1 is under way, the values of fetch 1 are dropped when
            // it ends, even if fetch 2 fails later. Failures of the older fetch are still logged.
            if (seq == fetchSeq) {
                switch (r.outcome) {
                    case detail::ReadResult::Outcome::Ok:
                        fetched = std::move(values);
                        fetchedNewer = true;
                        everSucceeded = true;
                        info.lastFetchStatus = LastFetchStatus::Success;
                        info.lastFetchFailureReason = FetchFailureReason::None;
                        info.fetchTime = t;
                        info.lastError.clear();
                        break;
                    // Neither failure case touches `fetched` or `fetchTime`, so an earlier success
                    // can still be activated and still counts for the cache.
                    case detail::ReadResult::Outcome::Throttled:
                        info.lastFetchStatus = LastFetchStatus::Failure;
                        info.lastFetchFailureReason = FetchFailureReason::Throttled;
                        info.throttledEndTime = *r.throttledUntil;
                        info.lastError = r.error;
                        break;
                    case detail::ReadResult::Outcome::Error:
                        info.lastFetchStatus = LastFetchStatus::Failure;
                        info.lastFetchFailureReason = FetchFailureReason::Error;
                        info.lastError = r.error;
                        break;
                }
            }
        }
        if (r.outcome == detail::ReadResult::Outcome::Error)
            log::warning("Remote config: fetch from {} failed: {}", source.display, r.error);
        else if (r.outcome == detail::ReadResult::Outcome::Throttled)
            log::warning("Remote config: fetch from {} throttled until {} ({})", source.display,
                         isoUtc(*r.throttledUntil), r.error);
    }
};

RemoteConfig::RemoteConfig(RemoteConfigOptions options)
    : impl_(std::make_shared<Impl>()),
      runner_(std::make_shared<TaskRunner>(options.workerThreads)) {
    // The worker count was read in the initializer list above, before the options are moved from.
    impl_->o = std::move(options);
    const std::string& src = impl_->o.source.empty() ? impl_->o.bundledPath : impl_->o.source;
    impl_->source = detail::parseSource(src);
    if (impl_->source.kind == detail::SourceSpec::Kind::Http) detail::httpAvailable();
}

// The flag is raised before the shutdown, so that a transfer under way can end early rather than
// hold up the join until its timeout. finishFetch() then leaves the record alone.
RemoteConfig::~RemoteConfig() {
    impl_->abort = true;
    runner_->shutdown();
}

Task<DependencyStatus> RemoteConfig::checkDependencies() {
    impl_->traceOp("checkDependencies");
    Promise<DependencyStatus> p(runner_);
    // The job captures this copy and not `this`, so it does not depend on the life of the
    // RemoteConfig.
    auto impl = impl_;
    runner_->post([impl, p]() mutable {
        using K = detail::SourceSpec::Kind;
        DependencyStatus s = DependencyStatus::Available;
        if (impl->source.kind == K::File) {
            struct stat st {};
            // Only a path that does not exist counts as missing. Other failures, such as a folder
            // that may not be searched, count as unreadable, and so does a path that is not a
            // regular file.
            if (::stat(impl->source.location.c_str(), &st) != 0)
                s = errno == ENOENT || errno == ENOTDIR ? DependencyStatus::UnavailableMissing
                                                        : DependencyStatus::UnavailableUnreadable;
            else if (!S_ISREG(st.st_mode) || ::access(impl->source.location.c_str(), R_OK) != 0)
                s = DependencyStatus::UnavailableUnreadable;
        } else if (impl->source.kind == K::Http) {
            if (!detail::httpAvailable()) s = DependencyStatus::UnavailableOther;
        }
        p.set(s);
    });
    return p.task();
}

const App& RemoteConfig::defaultApp() const {
    return impl_->app;
}

Task<void> RemoteConfig::setDefaults(Defaults defaults) {
    std::string keys;
    for (const auto& [k, v] : defaults) keys += (keys.empty() ? "" : ",") + k;
    impl_->traceOp("setDefaults " + keys);
    {
        std::lock_guard lock(impl_->m);
        // The new list replaces the old defaults as a whole. If a key appears twice, the later
        // value wins.
        impl_->defaults.clear();
        for (auto& [k, v] : defaults) impl_->defaults[k] = std::move(v);
    }
    Promise<void> p(runner_);
    p.set();
    return p.task();
}

// The task completes in the same way after success, failure, throttling or a cache hit, so a
// caller has to look at info() to learn the outcome.
Task<void> RemoteConfig::fetch(std::chrono::seconds cacheExpiration) {
    impl_->traceOp(fmt::format("fetch {}", cacheExpiration.count()));
    Promise<void> p(runner_);
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(impl_->m);
        ConfigInfo& info = impl_->info;
        const SystemTime t = impl_->now();
        // Tested before the cache and even for an expiration of zero, so a caller cannot force a
        // request while throttled. A 429 at 12:00:00 without a usable Retry-After refuses fetches
        // until 12:01:00 with the default of 60 seconds.
        if (info.lastFetchStatus == LastFetchStatus::Failure &&
            info.lastFetchFailureReason == FetchFailureReason::Throttled &&
            t < info.throttledEndTime) {
            p.set();  // refused without asking the source; the record stays throttled
            return p.task();
        }
        // With an expiration of 3600, a success 600 seconds old is reused and one exactly 3600
        // seconds old is not. fetchTime is left unchanged, so reuse does not extend the age limit.
        if (cacheExpiration.count() > 0 && impl_->everSucceeded &&
            t - info.fetchTime < cacheExpiration) {
            info.lastFetchStatus = LastFetchStatus::Success;
            info.lastFetchFailureReason = FetchFailureReason::None;
            p.set();
            return p.task();
        }
        // The number and the pending status change under one lock, so an older fetch ending now
        // either records its result before both or is ignored after both.
        seq = ++impl_->fetchSeq;
        info.lastFetchStatus = LastFetchStatus::Pending;
    }
    auto impl = impl_;
    runner_->post([impl, seq, p]() mutable {
        impl->read([impl, seq, p](detail::ReadResult r) mutable {
            // The record is written before the promise is set, so continuations of the task find
            // the finished outcome in info().
            impl->finishFetch(seq, std::move(r));
            p.set();
        });
    });
    return p.task();
}

ConfigInfo RemoteConfig::info() const {
    std::lock_guard lock(impl_->m);
    return impl_->info;
}

Task<bool> RemoteConfig::activate() {
    impl_->traceOp("activate");
    bool changed = false;
    {
        std::lock_guard lock(impl_->m);
        if (impl_->fetchedNewer) {
            // Compared before the copy below. Fetching the same values again therefore gives
            // false, as does a call with no new fetch since the last one.
            changed = impl_->fetched != impl_->active;
            impl_->active = impl_->fetched;
            impl_->fetchedNewer = false;
        }
    }
    Promise<bool> p(runner_);
    p.set(changed);
    return p.task();
}

ConfigValue RemoteConfig::getValue(std::string_view key) const {
    // Must stay ahead of the lock, because traceOp() takes the same mutex.
    impl_->traceOp("get " + std::string(key));
    std::lock_guard lock(impl_->m);
    // The map's transparent comparison allows the lookup by string_view without building a string.
    if (auto it = impl_->active.find(key); it != impl_->active.end())
        return {it->second, ValueSource::Remote};
    if (auto it = impl_->defaults.find(key); it != impl_->defaults.end())
        return {it->second, ValueSource::Default};
    return {Value(""), ValueSource::Static};
}

std::vector<std::string> RemoteConfig::keys() const {
    std::lock_guard lock(impl_->m);
    std::vector<std::string> out;
    for (const auto& [k, v] : impl_->active) out.push_back(k);
    // Adds only the defaults that are not active, so a key is listed once. The sort is needed
    // because two ordered lists are joined: active {b} with defaults {a, b} gives b, a before it.
    for (const auto& [k, v] : impl_->defaults)
        if (!impl_->active.count(k)) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

const std::string& RemoteConfig::sourceDescription() const {
    // Returned by reference without the lock, as the source does not change after construction;
    // the reference is valid while the implementation object lives.
    return impl_->source.display;
}

void RemoteConfig::setTraceHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(impl_->m);
    impl_->trace = std::move(hook);
}

void RemoteConfig::waitIdle() {
    runner_->waitIdle();
}

}  // namespace ts::firebase
