#pragma once
// Device services for scenario tests: a scripted network cable, a fake clock, a recording link
// opener, vibration with its camera shake, and an application whose quit is counted. Install
// them into an engine with install(). Link ts_device.

#include <atomic>
#include <chrono>

#include "platform/device/device.h"
#include "platform/engine/engine.h"

namespace ts::test {

class TestDevice {
  public:
    TestDevice() = default;
    explicit TestDevice(Engine& engine) { install(engine); }

    void install(Engine& engine) {
        engine.setService<device::NetworkReachability>(&network);
        engine.setService<NetworkSwitch>(&network);
        engine.setService<device::Clock>(&clock);
        engine.setService<device::CameraShake>(&shake);
        engine.setService<device::Vibration>(&vibration);
        engine.setService<device::LinkOpener>(&links);
        engine.setService<device::Application>(&app);
    }

    // The machine's cable; the simulated outage (network.setSimulatedOutage) is separate.
    void setOnline(bool on) { cable = on; }

    std::atomic<bool> cable{true};
    device::NetworkReachability network{[this] { return cable.load(); },
                                        std::chrono::milliseconds(0)};
    device::FakeClock clock;
    device::CameraShake shake;
    device::Vibration vibration{shake, [] { return 0.0; }};
    device::RecordingLinkOpener links;
    device::Application app{[] {}, device::Application::kDefaultPackage};
};

}  // namespace ts::test
