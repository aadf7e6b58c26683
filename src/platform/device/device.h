#pragma once
// Device services: network reachability, vibration with a camera shake, the local clock,
// opening links, quitting and the package identifier. Each is its own engine service
// (engine.service<NetworkReachability>(), …), so tests can swap any one of them.

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/injection.h"

namespace ts::device {

using SystemTime = std::chrono::system_clock::time_point;

// ---------------------------------------------------------------------------------------------
// Network reachability

enum class Reachability { NotReachable, ViaCarrierData, ViaLocalArea };

// True when an interface other than loopback is up and running with an IPv4 address or a
// routable IPv6 address.
bool machineHasNetwork();

// What the machine's interfaces say, unless a simulated outage (F8, --offline, the script's
// "network off") holds the cable out. Thread-safe: the analytics uploader asks too.
class NetworkReachability : public NetworkSwitch {
  public:
    using Probe = std::function<bool()>;
    // The probe is asked at most once per `refresh` (a real check is a system call).
    explicit NetworkReachability(Probe probe = machineHasNetwork,
                                 std::chrono::milliseconds refresh = std::chrono::seconds(1));

    Reachability reachability() const;
    bool reachable() const { return reachability() != Reachability::NotReachable; }

    void setSimulatedOutage(bool outage) override;
    bool simulatedOutage() const { return outage_.load(); }
    void toggleSimulatedOutage() { setSimulatedOutage(!simulatedOutage()); }
    // Told on the caller's thread whenever the simulated outage changes.
    void setOutageListener(std::function<void(bool outage)> listener);

  private:
    mutable std::mutex mutex_;
    Probe probe_;
    std::chrono::milliseconds refresh_;
    mutable std::chrono::steady_clock::time_point lastProbe_{};
    mutable bool probed_ = false;
    mutable bool cached_ = false;
    std::atomic<bool> outage_{false};
    std::function<void(bool)> listener_;
};

// ---------------------------------------------------------------------------------------------
// Vibration

// A short shake that the cameras add to their placement. Main thread only.
class CameraShake {
  public:
    void trigger(float intensity, float seconds, double now);
    // Strength at `now` (the engine's real time): the intensity fading linearly to 0; always 0
    // while the player asked for reduced motion (a shake is still counted as asked).
    float amplitude(double now) const;
    bool reduceMotion = false;
    std::uint64_t count() const { return count_; }
    float intensity() const { return intensity_; }

  private:
    std::uint64_t count_ = 0;
    float intensity_ = 0;
    float seconds_ = 0;
    double start_ = 0;
};

class Vibration {
  public:
    static constexpr float kRumbleStrength = 0.6f;
    static constexpr int kRumbleMs = 250;
    static constexpr float kShakeIntensity = 0.15f;
    static constexpr float kShakeSeconds = 0.25f;

    // `now` gives the engine's real time for the shake.
    Vibration(CameraShake& shake, std::function<double()> now);
    // Game-controller rumble, when a controller service offers it.
    void setRumble(std::function<void(float strength, int milliseconds)> rumble);
    // Vibrates the handset once: rumble and a camera shake.
    void vibrate();
    int count() const { return count_; }

  private:
    CameraShake& shake_;
    std::function<double()> now_;
    std::function<void(float, int)> rumble_;
    int count_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Clock

struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    auto operator<=>(const LocalDateTime&) const = default;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual SystemTime now() const = 0;
    virtual LocalDateTime toLocal(SystemTime t) const = 0;
    virtual SystemTime fromLocal(const LocalDateTime& l) const = 0;
    LocalDateTime localNow() const { return toLocal(now()); }
};

// The machine's clock and time zone.
class SystemClock : public Clock {
  public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
    LocalDateTime toLocal(SystemTime t) const override;
    SystemTime fromLocal(const LocalDateTime& l) const override;
};

// A clock that moves only when told, in a fixed zone (UTC + offset). Thread-safe.
class FakeClock : public Clock {
  public:
    explicit FakeClock(SystemTime start = defaultStart(), int utcOffsetMinutes = 0);
    static SystemTime defaultStart();  // 2026-12-22 12:00:00 UTC
    SystemTime now() const override;
    LocalDateTime toLocal(SystemTime t) const override;
    SystemTime fromLocal(const LocalDateTime& l) const override;
    void set(SystemTime t);
    void setLocal(const LocalDateTime& l) { set(fromLocal(l)); }
    void advance(std::chrono::system_clock::duration d);

  private:
    std::atomic<std::int64_t> ticks_;  // system_clock ticks since the epoch
    int offsetMinutes_;
};

// The platform's default date-and-time text: "12/22/2026 21:50:00" (MM/dd/yyyy HH:mm:ss).
std::string formatDateTime(const LocalDateTime& t);
// Reads that form back (one- or two-digit month, day and hour are accepted); nullopt for
// anything else or an impossible date.
std::optional<LocalDateTime> parseDateTime(std::string_view text);
// Time-span text: "23:59:59", "1.02:03:04" with whole days, "-00:00:05" when negative.
std::string formatTimeSpan(std::chrono::seconds span);
std::optional<std::chrono::seconds> parseTimeSpan(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Links

// Only https:// links with no control characters are opened; `why` says what is wrong.
bool isOpenableLink(std::string_view url, std::string* why = nullptr);

class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    // Checks the link, then hands it to the system. False (and a warning) when refused or
    // when it could not be started.
    bool open(const std::string& url);

  protected:
    virtual bool launch(const std::string& url) = 0;
};

// Starts `program url` directly with an argument vector: no shell ever sees the link.
class SystemLinkOpener : public LinkOpener {
  public:
    explicit SystemLinkOpener(std::string program = "xdg-open");
    ~SystemLinkOpener() override;

  protected:
    bool launch(const std::string& url) override;

  private:
    void reap(bool wait);
    std::string program_;
    std::vector<int> children_;
};

// Tests and headless runs: remembers what it was asked to open, and logs it.
class RecordingLinkOpener : public LinkOpener {
  public:
    const std::vector<std::string>& opened() const { return opened_; }

  protected:
    bool launch(const std::string& url) override;

  private:
    std::vector<std::string> opened_;
};

// ---------------------------------------------------------------------------------------------
// The application: quitting and the package identifier

class Application {
  public:
    static constexpr const char* kDefaultPackage = "com.tightspot.game";
    Application(std::function<void()> quit, std::string packageIdentifier);
    void quit();
    const std::string& packageIdentifier() const { return package_; }
    int quitCount() const { return quits_; }

  private:
    std::function<void()> quit_;
    std::string package_;
    int quits_ = 0;
};

}  // namespace ts::device
