// Reachability, vibration, the clock's texts, the application.

#include <gtest/gtest.h>

#include <atomic>

#include "platform/device/device.h"

namespace ts::device {
namespace {

using namespace std::chrono_literals;

TEST(DeviceNetwork, SimulatedOutageHoldsTheCableOutAndSaysSo) {
    std::atomic<bool> cable{true};
    // A refresh of 0 ms makes the next query ask the cable again, so a flip below shows at once
    // instead of being answered from the last result.
    NetworkReachability net([&] { return cable.load(); }, 0ms);
    std::vector<bool> heard;
    net.setOutageListener([&](bool outage) { heard.push_back(outage); });

    EXPECT_EQ(net.reachability(), Reachability::ViaLocalArea);
    cable = false;
    EXPECT_FALSE(net.reachable());
    cable = true;
    EXPECT_TRUE(net.reachable());

    NetworkSwitch& sw = net;  // what the script's "network on|off" uses
    sw.setSimulatedOutage(true);
    EXPECT_FALSE(net.reachable());
    sw.setSimulatedOutage(true);  // no change, no second message
    net.toggleSimulatedOutage();
    EXPECT_TRUE(net.reachable());
    // Two messages for the whole test: pulling the cable told the listener nothing, the repeated
    // switch was silent, and the toggle gave the closing false.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST(DeviceNetwork, TheProbeIsAskedAtMostOncePerRefresh) {
    int calls = 0;
    // With an hour between refreshes the ten queries fall into one period, so the first asks the
    // probe and the rest reuse its answer.
    NetworkReachability net([&] { return ++calls, true; }, 3600s);
    for (int i = 0; i < 10; ++i) net.reachable();
    EXPECT_EQ(calls, 1);
}

TEST(DeviceNetwork, TheMachineCheckAnswers) {
    // Whatever the machine has, the real check returns without trouble and agrees with itself.
    EXPECT_EQ(machineHasNetwork(), machineHasNetwork());
}

TEST(DeviceVibration, RumblesAndShakesTheCamera) {
    CameraShake shake;
    double now = 10.0;
    // The shake is stamped with this injected time, so amplitude() can be asked about exact
    // moments from 10.0 on without waiting.
    Vibration v(shake, [&] { return now; });
    std::vector<std::pair<float, int>> rumbles;
    v.vibrate();  // no controller: the shake still comes
    EXPECT_EQ(shake.count(), 1u);
    v.setRumble([&](float s, int ms) { rumbles.emplace_back(s, ms); });
    v.vibrate();
    EXPECT_EQ(v.count(), 2);
    EXPECT_EQ(shake.count(), 2u);
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_GT(rumbles[0].first, 0.f);
    EXPECT_GT(rumbles[0].second, 0);
    // Two shakes started at the same moment do not add up: the peak is still one intensity. It
    // then fades, reaching exactly zero once kShakeSeconds have passed.
    EXPECT_FLOAT_EQ(shake.amplitude(10.0), Vibration::kShakeIntensity);
    EXPECT_GT(shake.amplitude(10.1), 0.f);
    EXPECT_LT(shake.amplitude(10.1), Vibration::kShakeIntensity);
    EXPECT_EQ(shake.amplitude(10.0 + Vibration::kShakeSeconds), 0.f);
}

TEST(DeviceClock, DateTimeTextRoundTrips) {
    struct Case {
        LocalDateTime t;
        const char* text;
    };
    const Case cases[] = {
        {{2026, 12, 22, 21, 50, 0}, "12/22/2026 21:50:00"},
        {{2027, 1, 2, 3, 4, 5}, "01/02/2027 03:04:05"},
        {{2028, 2, 29, 23, 59, 59}, "02/29/2028 23:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDateTime(c.t), c.text);
        EXPECT_EQ(parseDateTime(c.text), c.t);
    }
    // Reading is looser than writing: single digits are taken here, though formatDateTime pads
    // them with a zero.
    EXPECT_EQ(parseDateTime("1/2/2027 3:04:05"), (LocalDateTime{2027, 1, 2, 3, 4, 5}));
    // Digits in the right places are not enough. 30 February, month 13 and hour 24 are refused, as
    // are missing seconds, trailing text and another field order.
    for (const char* bad : {"", "02/30/2027 00:00:00", "13/01/2027 00:00:00", "12/22/2026 24:00:00",
                            "12/22/2026 21:50", "12/22/2026 21:50:00 PM", "2026-12-22 21:50:00"})
        EXPECT_FALSE(parseDateTime(bad).has_value()) << bad;
}

TEST(DeviceClock, TimeSpanTextRoundTrips) {
    struct Case {
        long long secs;
        const char* text;
    };
    // Days stand before a dot and are written once there is a whole one: 93784 s is 86400 + 2 h +
    // 3 min + 4 s, so "1.02:03:04". A minus sign covers the whole span.
    const Case cases[] = {
        {0, "00:00:00"},       {86399, "23:59:59"}, {86400, "1.00:00:00"},
        {93784, "1.02:03:04"}, {-5, "-00:00:05"},   {10 * 86400 + 1, "10.00:00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatTimeSpan(std::chrono::seconds(c.secs)), c.text);
        EXPECT_EQ(parseTimeSpan(c.text), std::chrono::seconds(c.secs));
    }
    // Hours stop at 23, so a full day has to be written as "1.00:00:00" and "24:00:00" is refused.
    for (const char* bad : {"", "24:00:00", "1.2", "12:60:00", "abc", "1:02:03:04"})
        EXPECT_FALSE(parseTimeSpan(bad).has_value()) << bad;
}

TEST(DeviceClock, FakeClockMovesOnlyWhenTold) {
    FakeClock clock(FakeClock::defaultStart(), 60);  // UTC+1
    EXPECT_EQ(clock.localNow(), (LocalDateTime{2026, 12, 22, 13, 0, 0}));
    clock.advance(std::chrono::hours(11));
    // 13:00 plus 11 hours is midnight, which must carry into the next date.
    EXPECT_EQ(clock.localNow(), (LocalDateTime{2026, 12, 23, 0, 0, 0}));
    clock.setLocal({2027, 3, 1, 8, 30, 0});
    EXPECT_EQ(clock.localNow(), (LocalDateTime{2027, 3, 1, 8, 30, 0}));
    EXPECT_EQ(clock.fromLocal(clock.toLocal(clock.now())), clock.now());

    SystemClock sys;
    // The local form ends at seconds, so the fraction is cut off first; otherwise the round trip
    // could not give back the same instant.
    const auto now = std::chrono::floor<std::chrono::seconds>(sys.now());
    EXPECT_EQ(sys.fromLocal(sys.toLocal(now)), now);
}

TEST(DeviceApplication, QuitsAndNamesItsPackage) {
    int quits = 0;
    Application app([&] { ++quits; }, "");
    EXPECT_EQ(app.packageIdentifier(), Application::kDefaultPackage);
    app.quit();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(Application([] {}, "org.example.parking").packageIdentifier(), "org.example.parking");
}

}  // namespace
}  // namespace ts::device
