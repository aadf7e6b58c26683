/*
 * Stores a shake as start, length and strength and computes its fade on request, so nothing needs
 * a per-frame update. A vibration calls the rumble, if set, and then triggers the shake.
 */
#include <algorithm>

#include "platform/device/device.h"

namespace ts::device {

void CameraShake::trigger(float intensity, float seconds, double now) {
    ++count_;
    // A new shake replaces the running one; strengths do not add up.
    intensity_ = intensity;
    seconds_ = seconds;
    start_ = now;
}

float CameraShake::amplitude(double now) const {
    if (count_ == 0 || seconds_ <= 0 || reduceMotion) return 0;
    const double t = now - start_;
    if (t < 0 || t >= seconds_) return 0;
    // With intensity 0.15 over 0.25 s, the strength is 0.075 after 0.125 s.
    return intensity_ * static_cast<float>(1.0 - t / seconds_);
}

Vibration::Vibration(CameraShake& shake, std::function<double()> now)
    : shake_(shake), now_(std::move(now)) {
}

void Vibration::setRumble(std::function<void(float, int)> rumble) {
    rumble_ = std::move(rumble);
}

void Vibration::vibrate() {
    ++count_;
    if (rumble_) rumble_(kRumbleStrength, kRumbleMs);
    shake_.trigger(kShakeIntensity, kShakeSeconds, now_ ? now_() : 0.0);
}

Application::Application(std::function<void()> quit, std::string packageIdentifier)
    : quit_(std::move(quit)), package_(std::move(packageIdentifier)) {
    if (package_.empty()) package_ = kDefaultPackage;
}

void Application::quit() {
    ++quits_;
    if (quit_) quit_();
}

}  // namespace ts::device
