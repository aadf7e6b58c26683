// The sounds of the places and of what the car runs into: a knock per material, and a loop of
// the surroundings per ground theme. Noise beds are made a little longer than their loop and
// the overhang is cross-faded into the start, so the loop point cannot be heard.

#include "platform/audio/clips_world.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace ts::clips {
namespace {

constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;
constexpr double kLoopSeconds = 8.0;

struct LowPass {
    float a, y = 0;
    explicit LowPass(double cutoff) : a(static_cast<float>(1 - std::exp(-kTau * cutoff / kRate))) {}
    float operator()(float x) { return y += a * (x - y); }
};

// A band of noise: low-passed at `hi`, with what is under `lo` taken out.
struct Band {
    LowPass top, bottom;
    Band(double lo, double hi) : top(hi), bottom(lo) {}
    float operator()(float x) {
        const float t = top(x);
        return t - bottom(t);
    }
};

void normalize(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

// Adds `x`, made `fade` samples longer than `out`, so that its overhang fades into the start.
void foldInto(std::vector<float>& out, const std::vector<float>& x, std::size_t fade) {
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) out[i] += x[i];
    for (std::size_t i = 0; i < fade && i < n; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(fade);
        out[i] += (x[n + i] - x[i]) * (1 - w);
    }
}

// Writes a one-off event into the loop, wrapping past the end.
void addWrapped(std::vector<float>& out, long at, long i, float v) {
    const long n = static_cast<long>(out.size());
    long k = (at + i) % n;
    if (k < 0) k += n;
    out[static_cast<std::size_t>(k)] += v;
}

struct Partial {
    double freq, amp, decay;
};

// A struck object: decaying partials over a burst of filtered noise.
void strike(std::vector<float>& out, long at, std::span<const Partial> partials, double noiseAmp,
            double noiseDecay, double lo, double hi, unsigned seed, bool wrap = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1, 1);
    Band band(lo, hi);
    double longest = noiseDecay;
    for (const Partial& p : partials) longest = std::max(longest, p.decay);
    const long len = static_cast<long>(longest * 6 * kRate);
    for (long i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.0015);
        double x = noiseAmp * band(noise(rng)) * std::exp(-t / noiseDecay);
        for (const Partial& p : partials)
            x += p.amp * std::sin(kTau * p.freq * t) * std::exp(-t / p.decay);
        const auto v = static_cast<float>(attack * x);
        if (wrap)
            addWrapped(out, at, i, v);
        else if (at + i >= 0 && at + i < static_cast<long>(out.size()))
            out[static_cast<std::size_t>(at + i)] += v;
    }
}

// --- contact sounds ---

void hitMetal(std::vector<float>& s) {
    // A car door or a lamp post: a clang of inharmonic partials that rings on.
    const Partial p[] = {{310, 0.5, 0.22},
                         {742, 0.45, 0.16},
                         {1287, 0.3, 0.1},
                         {2210, 0.2, 0.06},
                         {3370, 0.1, 0.03}};
    strike(s, 0, p, 1.2, 0.015, 600, 6000, 61);
    // The body panel's dull give under the clang.
    const Partial body[] = {{95, 0.6, 0.07}};
    strike(s, 0, body, 0, 0.01, 100, 200, 62);
    normalize(s, 0.85f);
}

void hitPlastic(std::vector<float>& s) {
    // A hollow cone: a short, bright tock and a rattle as it tips.
    const Partial p[] = {{420, 0.6, 0.035}, {980, 0.35, 0.02}, {1730, 0.15, 0.012}};
    strike(s, 0, p, 0.9, 0.01, 800, 5000, 71);
    const Partial bounce[] = {{440, 0.25, 0.02}, {1010, 0.12, 0.012}};
    strike(s, static_cast<long>(0.09 * kRate), bounce, 0.4, 0.008, 800, 5000, 72);
    strike(s, static_cast<long>(0.15 * kRate), bounce, 0.2, 0.006, 800, 5000, 73);
    normalize(s, 0.8f);
}

void hitConcrete(std::vector<float>& s) {
    // A wall or a pillar: a deep, dead thump and grit.
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> noise(-1, 1);
    LowPass grit(1800);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 55 + 70 * std::exp(-t / 0.03);
        phase += kTau * f / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.07);
        const double crunch = grit(noise(rng)) * std::exp(-t / 0.04) * (1 + 0.5 * noise(rng));
        s[i] += static_cast<float>(body + 1.8 * crunch);
    }
    normalize(s, 0.9f);
}

void hitWood(std::vector<float>& s) {
    // A tree or a planter: a woody knock, then the leaves shiver.
    const Partial p[] = {
        {190, 0.7, 0.06}, {470, 0.45, 0.04}, {890, 0.25, 0.025}, {1420, 0.1, 0.015}};
    strike(s, 0, p, 0.6, 0.012, 300, 3000, 91);
    std::mt19937 rng(92);
    std::uniform_real_distribution<float> noise(-1, 1);
    Band leaves(2500, 9000);
    for (std::size_t i = static_cast<std::size_t>(0.02 * kRate); i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate - 0.02;
        const double env = std::min(1.0, t / 0.05) * std::exp(-t / 0.18);
        s[i] += static_cast<float>(0.35 * env * leaves(noise(rng)) *
                                   (0.6 + 0.4 * std::sin(kTau * 23 * t)));
    }
    normalize(s, 0.85f);
}

// --- the surroundings ---

std::size_t fadeFrames() {
    return static_cast<std::size_t>(0.5 * kRate);
}

// A bed of band noise with a slow swell laid over the whole of `s`, looping seamlessly;
// `swells` are whole cycles a loop.
void addBed(std::vector<float>& s, double lo, double hi, double amp,
            std::initializer_list<std::pair<double, double>> swells, unsigned seed) {
    const std::size_t fade = fadeFrames();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1, 1);
    Band band(lo, hi);
    std::vector<float> x(s.size() + fade);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = 1;
        for (const auto& [cycles, depth] : swells)
            env += depth * std::sin(kTau * cycles / kLoopSeconds * t + cycles);
        x[i] = static_cast<float>(amp * std::max(0.0, env) * band(noise(rng)));
    }
    foldInto(s, x, fade);
}

// A car going by in the distance: band noise that swells and fades, its tone sliding down.
void passBy(std::vector<float>& s, double at, double dur, double amp, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1, 1);
    LowPass lo(500), lo2(1200);
    double phase = 0;
    const long s0 = static_cast<long>(at * kRate);
    for (long i = 0; i < static_cast<long>(dur * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double u = t / dur;
        const double env = std::pow(std::sin(3.14159265 * u), 2.0);
        const double f = 95 * (1.08 - 0.16 * u);  // the engine's note drops as it passes
        phase += kTau * f / kRate;
        const double x =
            lo2(lo(noise(rng)) * 3) + 0.25 * std::sin(phase) + 0.1 * std::sin(2 * phase);
        addWrapped(s, s0, i, static_cast<float>(amp * env * x));
    }
}

// A gull: a rising then falling cry, three or four times.
void gull(std::vector<float>& s, double at, int cries, double amp, double pitch) {
    for (int c = 0; c < cries; ++c) {
        const double dur = c == 0 ? 0.38 : 0.24;
        const long s0 = static_cast<long>((at + c * 0.3) * kRate);
        double phase = 0;
        for (long i = 0; i < static_cast<long>(dur * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double u = t / dur;
            const double f =
                pitch * (1.0 + 0.5 * std::sin(3.14159265 * std::min(1.0, u * 1.6)) - 0.25 * u);
            phase += kTau * f / kRate;
            const double env = std::sin(3.14159265 * u) * (1 - 0.3 * u);
            const double x = std::sin(phase) + 0.5 * std::sin(2 * phase + 0.4) +
                             0.25 * std::sin(3 * phase) + 0.12 * std::sin(4 * phase);
            addWrapped(s, s0, i, static_cast<float>(amp * env * x));
        }
    }
}

// A small bird: quick falling chirps.
void chirps(std::vector<float>& s, double at, int n, double amp, double pitch) {
    for (int c = 0; c < n; ++c) {
        const double dur = 0.07;
        const long s0 = static_cast<long>((at + c * 0.11) * kRate);
        double phase = 0;
        for (long i = 0; i < static_cast<long>(dur * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double u = t / dur;
            phase += kTau * pitch * (1.3 - 0.5 * u) / kRate;
            addWrapped(s, s0, i,
                       static_cast<float>(amp * std::sin(3.14159265 * u) * std::sin(phase)));
        }
    }
}

// Mains hum and its harmonics: whole cycles in the loop.
void hum(std::vector<float>& s, double amp) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] += static_cast<float>(amp * (std::sin(kTau * 50 * t) + 0.6 * std::sin(kTau * 100 * t) +
                                          0.25 * std::sin(kTau * 150 * t)));
    }
}

void ambientCity(std::vector<float>& s) {
    // Traffic a street or two away: a rumble, cars passing, a far horn.
    addBed(s, 30, 400, 1.0, {{1, 0.25}, {3, 0.15}}, 101);
    passBy(s, 0.4, 3.2, 0.9, 102);
    passBy(s, 3.1, 2.6, 0.6, 103);
    passBy(s, 5.6, 3.4, 0.8, 104);
    for (int k = 0; k < 2; ++k)  // two short toots of a two-tone horn
        for (const double f : {392.0, 466.0}) {
            const long s0 = static_cast<long>((4.6 + k * 0.28) * kRate);
            for (long i = 0; i < static_cast<long>(0.18 * kRate); ++i) {
                const double t = static_cast<double>(i) / kRate;
                const double env = std::min({1.0, t / 0.01, (0.18 - t) / 0.03});
                const double x = std::sin(kTau * f * t) + 0.4 * std::sin(kTau * 2 * f * t);
                addWrapped(s, s0, i, static_cast<float>(0.05 * env * x));
            }
        }
    normalize(s, 0.5f);
}

void ambientHarbour(std::vector<float>& s) {
    // Water lapping at the quay, gulls, a buoy's bell far out.
    addBed(s, 80, 900, 1.0, {{3, 0.5}, {5, 0.3}}, 201);
    addBed(s, 1500, 5000, 0.35, {{3, 0.8}, {7, 0.4}}, 202);
    gull(s, 1.2, 3, 0.16, 1500);
    gull(s, 5.3, 4, 0.1, 1750);
    const Partial bell[] = {{660, 0.08, 0.6}, {1580, 0.03, 0.3}};
    strike(s, static_cast<long>(3.5 * kRate), bell, 0, 0.01, 500, 2000, 203, true);
    normalize(s, 0.5f);
}

void ambientCarPark(std::vector<float>& s) {
    // Under a roof: lights humming, the fans' rush, a door shutting somewhere below.
    addBed(s, 60, 700, 1.0, {{1, 0.15}}, 301);
    hum(s, 0.12);
    const Partial door[] = {{120, 0.5, 0.06}, {260, 0.3, 0.04}};
    strike(s, static_cast<long>(2.7 * kRate), door, 0.6, 0.03, 100, 1200, 302, true);
    // Its echo off the far wall.
    strike(s, static_cast<long>(2.95 * kRate), door, 0.25, 0.05, 100, 900, 303, true);
    passBy(s, 5.0, 2.8, 0.35, 304);
    normalize(s, 0.5f);
}

void ambientPark(std::vector<float>& s) {
    // Grass and trees: a breeze in the leaves and birds.
    addBed(s, 400, 4000, 1.0, {{2, 0.6}, {5, 0.3}}, 401);
    addBed(s, 30, 250, 0.6, {{1, 0.2}}, 402);
    chirps(s, 0.8, 4, 0.12, 3600);
    chirps(s, 3.4, 3, 0.09, 4200);
    chirps(s, 6.1, 5, 0.1, 3300);
    normalize(s, 0.5f);
}

void ambientRooftop(std::vector<float>& s) {
    // High up: wind over the parapet and the whole city far below.
    addBed(s, 200, 1500, 1.0, {{1, 0.6}, {3, 0.4}}, 501);
    addBed(s, 25, 200, 0.8, {{2, 0.2}}, 502);
    // The wind's whistle, a whole number of cycles so it loops.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double a = 0.5 + 0.5 * std::sin(kTau * 1 / kLoopSeconds * t);
        s[i] += static_cast<float>(0.02 * a * a *
                                   std::sin(kTau * 880 * t + 3 * std::sin(kTau * 0.5 * t)));
    }
    normalize(s, 0.5f);
}

void ambientDepot(std::vector<float>& s) {
    // A yard of buses and vans: an engine idling somewhere, a hiss of brakes, a clank of metal.
    addBed(s, 30, 500, 1.0, {{1, 0.2}}, 601);
    for (std::size_t i = 0; i < s.size(); ++i) {  // a diesel at idle, far off
        const double t = static_cast<double>(i) / kRate;
        const double beat = 0.6 + 0.4 * std::sin(kTau * 10 * t);
        s[i] += static_cast<float>(0.08 * beat *
                                   (std::sin(kTau * 40 * t) + 0.5 * std::sin(kTau * 80 * t)));
    }
    const Partial clank[] = {{520, 0.2, 0.12}, {1260, 0.12, 0.07}, {2340, 0.06, 0.04}};
    strike(s, static_cast<long>(1.9 * kRate), clank, 0.4, 0.01, 600, 5000, 602, true);
    strike(s, static_cast<long>(6.3 * kRate), clank, 0.3, 0.01, 600, 5000, 603, true);
    // Air brakes: a burst of hiss.
    std::mt19937 rng(604);
    std::uniform_real_distribution<float> noise(-1, 1);
    Band hiss(2500, 9000);
    const long s0 = static_cast<long>(4.2 * kRate);
    for (long i = 0; i < static_cast<long>(0.7 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::min(1.0, t / 0.01) * std::exp(-t / 0.25);
        addWrapped(s, s0, i, static_cast<float>(0.5 * env * hiss(noise(rng))));
    }
    normalize(s, 0.5f);
}

}  // namespace

const std::vector<WorldClip>& worldClips() {
    static const std::vector<WorldClip> all = {
        {"hit_metal", 0.9, false, hitMetal},
        {"hit_plastic", 0.4, false, hitPlastic},
        {"hit_concrete", 0.45, false, hitConcrete},
        {"hit_wood", 0.7, false, hitWood},
        {"ambient_city", kLoopSeconds, true, ambientCity},
        {"ambient_harbour", kLoopSeconds, true, ambientHarbour},
        {"ambient_carpark", kLoopSeconds, true, ambientCarPark},
        {"ambient_park", kLoopSeconds, true, ambientPark},
        {"ambient_rooftop", kLoopSeconds, true, ambientRooftop},
        {"ambient_depot", kLoopSeconds, true, ambientDepot},
    };
    return all;
}

}  // namespace ts::clips
