// The game's sounds, made from oscillators and noise when first mixed. Loops are written into
// a ring so that tails wrap round to the start and the seam cannot be heard.

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <random>

#include "platform/audio/audio.h"
#include "platform/audio/clips_world.h"
#include "platform/engine/log.h"

namespace ts::clips {
namespace {

constexpr int kRate = Audio::kRate;
constexpr double kTau = 6.283185307179586;

struct Buffer {
    std::vector<float> s;
    bool ring = false;
    static std::size_t framesOf(double seconds) {
        return static_cast<std::size_t>(seconds * kRate);
    }
    explicit Buffer(double seconds, bool loops = false) : s(framesOf(seconds), 0.0f), ring(loops) {}
    void add(long i, float v) {
        const long n = static_cast<long>(s.size());
        if (ring) i = ((i % n) + n) % n;
        if (i >= 0 && i < n) s[static_cast<std::size_t>(i)] += v;
    }
    void normalize(float peak) {
        float m = 0;
        for (float v : s) m = std::max(m, std::fabs(v));
        if (m > 0)
            for (float& v : s) v *= peak / m;
    }
};

double midi(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A one-pole low-pass, for taming noise.
struct LowPass {
    float a, y = 0;
    explicit LowPass(double cutoff) : a(static_cast<float>(1 - std::exp(-kTau * cutoff / kRate))) {}
    float operator()(float x) { return y += a * (x - y); }
};

void engineLoop(Buffer& b) {
    // 0.5 s holding whole periods of every partial, so the loop is seamless.
    const double f0 = 60.0;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double x = 0.55 * std::sin(kTau * f0 * t) + 0.35 * std::sin(kTau * 2 * f0 * t + 0.5) +
                   0.22 * std::sin(kTau * 3 * f0 * t + 1.1) + 0.12 * std::sin(kTau * 5 * f0 * t);
        // The firing beat: cylinders at half the base rate.
        x *= 0.75 + 0.25 * std::sin(kTau * 30.0 * t);
        b.s[i] = static_cast<float>(std::tanh(1.8 * x));
    }
    b.normalize(0.45f);
}

void thud(Buffer& b) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    LowPass lp(900);
    double phase = 0;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 45 + 90 * std::exp(-t / 0.05);
        phase += kTau * f / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.09);
        const double knock = lp(noise(rng)) * std::exp(-t / 0.02);
        b.s[i] = static_cast<float>(body + 1.5 * knock);
    }
    b.normalize(0.9f);
}

void bell(Buffer& b, double start, double freq, double amp, double decay) {
    const long s0 = static_cast<long>(start * kRate);
    const long len = static_cast<long>(decay * 6 * kRate);
    for (long i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        const double v = std::sin(kTau * freq * t) * std::exp(-t / decay) +
                         0.35 * std::sin(kTau * freq * 2.76 * t) * std::exp(-t / (decay * 0.3)) +
                         0.15 * std::sin(kTau * freq * 5.4 * t) * std::exp(-t / (decay * 0.15));
        b.add(s0 + i, static_cast<float>(amp * attack * v));
    }
}

void chime(Buffer& b) {
    const int notes[] = {72, 76, 79, 84};  // C E G C, rising
    for (int k = 0; k < 4; ++k) bell(b, 0.11 * k, midi(notes[k] + 12), k == 3 ? 1.0 : 0.8, 0.35);
    bell(b, 0.44, midi(76 + 12), 0.4, 0.5);
    b.normalize(0.7f);
}

void cheer(Buffer& b) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::uniform_real_distribution<double> uni(0, 1);
    // The crowd's roar: noise shaped into the voice band, swelling and fading.
    LowPass lo(2600), hi(350);
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const float n = noise(rng);
        const float band = lo(n) - hi(lo.y);
        const double env = std::min(1.0, t / 0.25) * std::min(1.0, (3.0 - t) / 1.2);
        const double flutter = 0.8 + 0.2 * std::sin(kTau * 3.1 * t) * std::sin(kTau * 0.7 * t);
        b.s[i] = static_cast<float>(band * env * flutter * 1.6);
    }
    // Single voices: "woo"s that rise and wobble.
    for (int v = 0; v < 18; ++v) {
        const double start = uni(rng) * 1.2;
        const double dur = 0.6 + uni(rng) * 1.0;
        const double f0 = 220 + uni(rng) * 260;
        const double vib = 5 + uni(rng) * 2;
        double phase = 0;
        const long s0 = static_cast<long>(start * kRate);
        for (long i = 0; i < static_cast<long>(dur * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double f =
                f0 * (1 + 0.25 * std::min(1.0, t / 0.3)) * (1 + 0.02 * std::sin(kTau * vib * t));
            phase += kTau * f / kRate;
            const double env = std::sin(3.14159265 * t / dur);
            const double x =
                std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase);
            b.add(s0 + i, static_cast<float>(0.05 * env * x));
        }
    }
    b.normalize(0.6f);
}

void applause(Buffer& b) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::uniform_real_distribution<double> uni(0, 1);
    const int claps = 150;
    for (int c = 0; c < claps; ++c) {
        const double at = uni(rng) * 2.6;
        const double amp = (0.4 + 0.6 * uni(rng)) * std::min(1.0, (2.9 - at) / 1.0);
        LowPass lp(2500 + 3000 * uni(rng));
        const long s0 = static_cast<long>(at * kRate);
        float prev = 0;
        for (long i = 0; i < static_cast<long>(0.05 * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const float n = lp(noise(rng));
            const float hp = n - prev;  // the snap of a clap lives high up
            prev = n;
            b.add(s0 + i, static_cast<float>(amp * std::exp(-t / 0.009) * (hp * 3 + n * 0.6)));
        }
    }
    b.normalize(0.6f);
}

void click(Buffer& b) {
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = std::sin(kTau * 1700 * t) * std::exp(-t / 0.007) +
                         0.5 * std::sin(kTau * 3400 * t) * std::exp(-t / 0.003);
        b.s[i] = static_cast<float>(x);
    }
    b.normalize(0.5f);
}

// --- music: four bars of I–V–vi–IV in C at 112 beats a minute, pad, bass, arpeggio, drums ---

void pad(Buffer& b, double start, double dur, int note, double amp) {
    const long s0 = static_cast<long>(start * kRate);
    const long len = static_cast<long>((dur + 0.4) * kRate);
    const double f = midi(note);
    for (long i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::min(1.0, t / 0.25) * (t < dur ? 1.0 : std::exp(-(t - dur) / 0.12));
        // Two gently detuned triangles.
        auto tri = [](double ph) { return 2.0 / 3.14159265 * std::asin(std::sin(ph)); };
        const double x = tri(kTau * f * t) + tri(kTau * f * 1.004 * t + 1.3);
        b.add(s0 + i, static_cast<float>(amp * env * 0.5 * x));
    }
}

void pluck(Buffer& b, double start, int note, double amp, double decay) {
    const long s0 = static_cast<long>(start * kRate);
    const long len = static_cast<long>(decay * 5 * kRate);
    const double f = midi(note);
    for (long i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::min(1.0, t / 0.003) * std::exp(-t / decay);
        const double x =
            std::sin(kTau * f * t) + 0.3 * std::sin(kTau * 2 * f * t) * std::exp(-t / 0.05);
        b.add(s0 + i, static_cast<float>(amp * env * x));
    }
}

void kick(Buffer& b, double start, double amp) {
    const long s0 = static_cast<long>(start * kRate);
    double phase = 0;
    for (long i = 0; i < static_cast<long>(0.25 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTau * (50 + 100 * std::exp(-t / 0.03)) / kRate;
        b.add(s0 + i, static_cast<float>(amp * std::sin(phase) * std::exp(-t / 0.08)));
    }
}

void hat(Buffer& b, double start, double amp, std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-1, 1);
    const long s0 = static_cast<long>(start * kRate);
    float prev = 0;
    for (long i = 0; i < static_cast<long>(0.05 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const float n = noise(rng);
        b.add(s0 + i, static_cast<float>(amp * (n - prev) * std::exp(-t / 0.012)));
        prev = n;
    }
}

void music(Buffer& b) {
    const double beat = 60.0 / 112.0;
    const double bar = beat * 4;
    struct Chord {
        int root;
        int tones[3];
    };
    const Chord chords[] = {{48, {60, 64, 67}},   // C
                            {43, {59, 62, 67}},   // G
                            {45, {57, 60, 64}},   // Am
                            {41, {57, 60, 65}}};  // F
    std::mt19937 rng(5);
    for (int c = 0; c < 4; ++c) {
        const double t0 = c * bar;
        for (int n : chords[c].tones) pad(b, t0, bar - 0.05, n, 0.05);
        // Bass: root on 1 and 3, the fifth pushed in before 3 and 1.
        pluck(b, t0, chords[c].root, 0.32, 0.35);
        pluck(b, t0 + beat * 1.5, chords[c].root + 7, 0.18, 0.2);
        pluck(b, t0 + beat * 2, chords[c].root, 0.28, 0.35);
        pluck(b, t0 + beat * 3.5, chords[c].root + 12, 0.16, 0.2);
        // Arpeggio an octave up, in eighths.
        const int pattern[] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e)
            pluck(b, t0 + e * beat * 0.5, chords[c].tones[pattern[e]] + 12, 0.07, 0.18);
        for (int q = 0; q < 4; ++q) {
            if (q % 2 == 0) kick(b, t0 + q * beat, 0.35);
            hat(b, t0 + q * beat + beat * 0.5, 0.05, rng);
        }
    }
    b.normalize(0.55f);
}

// --- the longer pieces: sections of four bars over two progressions, built up in layers ---

void snare(Buffer& b, double start, double amp, std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-1, 1);
    const long s0 = static_cast<long>(start * kRate);
    LowPass lp(5000);
    double phase = 0;
    for (long i = 0; i < static_cast<long>(0.2 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTau * (180 + 60 * std::exp(-t / 0.01)) / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.04);
        const double rattle = lp(noise(rng)) * std::exp(-t / 0.06);
        b.add(s0 + i, static_cast<float>(amp * (0.6 * body + rattle)));
    }
}

// A soft lead: a sine with a touch of its octave, a slow vibrato and a short release.
void lead(Buffer& b, double start, double dur, int note, double amp) {
    const long s0 = static_cast<long>(start * kRate);
    const long len = static_cast<long>((dur + 0.15) * kRate);
    const double f = midi(note);
    double phase = 0;
    for (long i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTau * f * (1 + 0.004 * std::sin(kTau * 5.2 * t) * std::min(1.0, t / 0.3)) / kRate;
        const double env = std::min(1.0, t / 0.02) * (t < dur ? 1.0 - 0.3 * t / std::max(dur, 0.01)
                                                              : 0.7 * std::exp(-(t - dur) / 0.04));
        const double x = std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase);
        b.add(s0 + i, static_cast<float>(amp * env * x));
    }
}

struct Chord {
    int root;      // the bass note
    int tones[3];  // the pad's voicing
};

struct Song {
    double bpm;
    int transpose;     // semitones from the written key
    Chord a[4], b[4];  // one chord a bar, four-bar sections
    const char* form;  // 'I' intro (pad and hats), 'A' verse, 'B' chorus (with the lead)
    int scale[7];      // the lead's notes in the written key, from its tonic
    unsigned seed;
    double swing;  // share of an eighth the off-beats are pushed late
    double arpAmp;
};

void song(Buffer& buf, const Song& sg) {
    const double beat = 60.0 / sg.bpm;
    const double bar = beat * 4;
    std::mt19937 rng(sg.seed);
    std::uniform_int_distribution<int> pick(0, 99);
    const int pattern[] = {0, 1, 2, 1, 0, 2, 1, 2};
    auto eighth = [&](double t0, int e) {
        return t0 + e * beat * 0.5 + (e % 2 == 1 ? sg.swing * beat * 0.5 : 0.0);
    };
    // The lead's phrase for the chorus is made once and sung twice with a different ending, so
    // the tune is remembered.
    std::vector<std::pair<int, int>> phrase;  // (eighth index in the 4 bars, scale step)
    for (int e = 0; e < 32; ++e) {
        if (e % 8 == 0 || pick(rng) < 45) phrase.push_back({e, pick(rng) % 7});
    }
    int section = 0, choruses = 0;
    for (const char* f = sg.form; *f; ++f, ++section) {
        const Chord* chords = *f == 'B' ? sg.b : sg.a;
        for (int c = 0; c < 4; ++c) {
            const double t0 = (section * 4 + c) * bar;
            const Chord& ch = chords[c];
            const int tr = sg.transpose;
            for (int n : ch.tones) pad(buf, t0, bar - 0.05, n + tr, *f == 'I' ? 0.06 : 0.045);
            for (int q = 0; q < 4; ++q) hat(buf, eighth(t0, q * 2 + 1), 0.04, rng);
            if (*f == 'I') continue;
            pluck(buf, t0, ch.root + tr, 0.32, 0.35);
            pluck(buf, t0 + beat * 1.5, ch.root + tr + 7, 0.16, 0.2);
            pluck(buf, t0 + beat * 2, ch.root + tr, 0.26, 0.35);
            pluck(buf, eighth(t0, 7), ch.root + tr + 12, 0.14, 0.2);
            for (int e = 0; e < 8; ++e)
                pluck(buf, eighth(t0, e), ch.tones[pattern[(e + section) % 8]] + tr + 12, sg.arpAmp,
                      0.16);
            kick(buf, t0, 0.35);
            kick(buf, t0 + beat * 2, 0.3);
            if (*f == 'B') {
                snare(buf, t0 + beat, 0.12, rng);
                snare(buf, t0 + beat * 3, 0.12, rng);
                kick(buf, eighth(t0, 5), 0.2);
            }
        }
        if (*f != 'B') continue;
        const double s0 = section * 4 * bar;
        const bool second = choruses++ % 2 == 1;
        for (std::size_t k = 0; k < phrase.size(); ++k) {
            const int e = phrase[k].first;
            const int next = k + 1 < phrase.size() ? phrase[k + 1].first : 32;
            int step = phrase[k].second;
            if (e >= 24 && second) step = (step + 2) % 7;
            if (next == 32) step = second ? 0 : 4;  // ends on the tonic, or hangs on the fifth
            const int note = 72 + sg.transpose + sg.scale[step];
            const double dur = std::min(next - e, 4) * beat * 0.5 * 0.9;
            lead(buf, eighth(s0, e), dur, note, 0.09);
        }
    }
    buf.normalize(0.6f);
}

// Unhurried, for the menu: F major, 92 beats a minute.
const Song kMenuSong{
    92,
    5,
    {{48, {60, 64, 67}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}, {43, {59, 62, 67}}},
    {{50, {57, 62, 65}}, {43, {59, 62, 67}}, {48, {60, 64, 67}}, {41, {57, 60, 65}}},
    "IAABAB",
    {0, 2, 4, 5, 7, 9, 11},
    31,
    0.0,
    0.06};
// Driving on, for the courses: A minor, 120 beats a minute.
const Song kLevelSong{
    120,
    0,
    {{45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}},
    {{41, {57, 60, 65}}, {43, {55, 59, 62}}, {40, {55, 59, 64}}, {45, {57, 60, 64}}},
    "IAABABAB",
    {-3, -1, 0, 2, 4, 5, 7},
    47,
    0.0,
    0.07};
// Easy and swung, for the garage and the store: D dorian, 104 beats a minute.
const Song kGarageSong{
    104,
    2,
    {{48, {58, 62, 64}}, {41, {57, 60, 63}}, {48, {58, 62, 64}}, {43, {58, 62, 65}}},
    {{44, {56, 60, 63}}, {46, {58, 62, 65}}, {48, {58, 62, 64}}, {43, {59, 62, 65}}},
    "IABABAB",
    {0, 2, 3, 5, 7, 9, 10},
    59,
    0.33,
    0.06};

// Bright and quick, for the menu's demo courses: E minor, 126 beats a minute.
const Song kDemoSong{
    126,
    -5,
    {{45, {57, 60, 64}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}, {50, {57, 62, 66}}},
    {{41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}, {45, {57, 60, 64}}},
    "IAABABAB",
    {-3, -1, 0, 2, 4, 5, 7},
    73,
    0.0,
    0.08};

double songSeconds(const Song& s) {
    return 60.0 / s.bpm * 4 * 4 * static_cast<double>(std::char_traits<char>::length(s.form));
}
void menuMusic(Buffer& b) {
    song(b, kMenuSong);
}
void levelMusic(Buffer& b) {
    song(b, kLevelSong);
}
void garageMusic(Buffer& b) {
    song(b, kGarageSong);
}
void demoMusic(Buffer& b) {
    song(b, kDemoSong);
}

// --- vehicles: engine layers by class, the reversing beeper, tyre squeal ---

// One engine layer, a second long so whole firing cycles fill it: every firing is a decaying
// knock of two resonances (written into the ring, so the last cycle's tail wraps to the start),
// with a little variation from cycle to cycle, then soft saturation.
struct EngineVoice {
    double firing;     // firings a second, a whole number
    double low, high;  // resonances, as multiples of the firing rate
    double highAmp;
    double decay;  // of a period
    double rough;  // cycle-to-cycle variation of the knock
    double noise;  // breath and clatter at each firing
    double drive;  // saturation
    unsigned seed;
};

void engineLayer(Buffer& b, const EngineVoice& v) {
    std::mt19937 rng(v.seed);
    std::uniform_real_distribution<double> uni(-1, 1);
    const double period = 1.0 / v.firing;
    const long cycles =
        static_cast<long>(std::lround(static_cast<double>(b.s.size()) / kRate * v.firing));
    const long len = static_cast<long>(period * 3 * kRate);
    LowPass lp(2500);
    for (long k = 0; k < cycles; ++k) {
        const long s0 = static_cast<long>(std::lround(k * period * kRate));
        const double amp = 1 + v.rough * uni(rng);
        for (long i = 0; i < len; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = std::exp(-t / (v.decay * period)) * std::min(1.0, t / 0.0008);
            const double x =
                std::sin(kTau * v.low * v.firing * t) +
                v.highAmp * std::sin(kTau * v.high * v.firing * t) *
                    std::exp(-t / (0.3 * v.decay * period)) +
                v.noise * lp(static_cast<float>(uni(rng))) * std::exp(-t / (0.25 * period));
            b.add(s0 + i, static_cast<float>(amp * env * x));
        }
    }
    for (float& x : b.s) x = static_cast<float>(std::tanh(v.drive * x));
    b.normalize(0.5f);
}

// The engines run at their idle firing rate in the clip; the source's pitch carries the revs.
// Revs are an octave up, played at half pitch by the engine sound.
const EngineVoice kEngines[3][3] = {
    // small cars: a petrol four, light and buzzy
    {{36, 2, 5, 0.5, 0.35, 0.12, 0.15, 1.4, 101},
     {36, 2, 7, 0.9, 0.45, 0.18, 0.35, 2.4, 102},
     {72, 1, 4, 0.7, 0.5, 0.08, 0.2, 2.0, 103}},
    // vans: a bigger engine, lower and fuller
    {{28, 2, 4, 0.6, 0.4, 0.18, 0.25, 1.6, 201},
     {28, 2, 6, 1.0, 0.5, 0.22, 0.45, 2.6, 202},
     {56, 1, 4, 0.8, 0.5, 0.1, 0.25, 2.2, 203}},
    // buses: a slow diesel that clatters
    {{20, 2, 9, 0.9, 0.3, 0.3, 0.7, 1.8, 301},
     {20, 2, 7, 1.2, 0.45, 0.3, 0.8, 2.8, 302},
     {40, 1, 5, 0.9, 0.45, 0.15, 0.5, 2.4, 303}},
};
template <int C, int L>
void engineClip(Buffer& b) {
    engineLayer(b, kEngines[C][L]);
}

void beeper(Buffer& b) {
    // On for 0.45 s of each second, a soft square at 1100 Hz.
    const double on = 0.45;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (t >= on) break;
        const double env = std::min({1.0, t / 0.005, (on - t) / 0.005});
        const double x = std::sin(kTau * 1100 * t) + 0.3 * std::sin(kTau * 3300 * t) +
                         0.12 * std::sin(kTau * 5500 * t);
        b.s[i] = static_cast<float>(env * x);
    }
    b.normalize(0.5f);
}

void squeal(Buffer& b) {
    // A wavering whistle over hiss: whole-number rates so the second loops without a seam, the
    // hiss in overlapping grains written into the ring.
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double ph =
            kTau * 1150 * t + 18.0 * std::sin(kTau * 7 * t) + 6.0 * std::sin(kTau * 3 * t);
        const double a = 0.7 + 0.3 * std::sin(kTau * 5 * t);
        b.s[i] = static_cast<float>(a * (std::sin(ph) + 0.35 * std::sin(2 * ph)));
    }
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> noise(-1, 1);
    const long grain = static_cast<long>(0.04 * kRate);
    for (long s0 = 0; s0 < static_cast<long>(b.s.size()); s0 += grain / 2) {
        LowPass lo(4500), hi(900);
        for (long i = 0; i < grain; ++i) {
            const float n = noise(rng);
            const float band = lo(n) - hi(lo.y);
            const double w = 0.5 - 0.5 * std::cos(kTau * i / grain);
            b.add(s0 + i, static_cast<float>(0.6 * w * band));
        }
    }
    b.normalize(0.5f);
}

void clickBack(Buffer& b) {
    // The back and close click: lower and a touch longer than the press.
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 1100 - 300 * std::min(1.0, t / 0.04);
        const double x = std::sin(kTau * f * t) * std::exp(-t / 0.012) +
                         0.4 * std::sin(kTau * 2 * f * t) * std::exp(-t / 0.005);
        b.s[i] = static_cast<float>(x);
    }
    b.normalize(0.5f);
}

struct Recipe {
    const char* name;
    double seconds;
    bool loops;
    void (*fill)(Buffer&);
};
const Recipe kRecipes[] = {
    {"engine", 0.5, true, engineLoop},
    {"thud", 0.4, false, thud},
    {"chime", 2.2, false, chime},
    {"cheer", 3.0, false, cheer},
    {"applause", 3.0, false, applause},
    {"click", 0.06, false, click},
    {"music", 60.0 / 112.0 * 4 * 4, true, music},  // four bars at 112 beats a minute
    {"music_menu", songSeconds(kMenuSong), true, menuMusic},
    {"music_level", songSeconds(kLevelSong), true, levelMusic},
    {"music_garage", songSeconds(kGarageSong), true, garageMusic},
    {"music_demo", songSeconds(kDemoSong), true, demoMusic},
    {"engine_small_idle", 1.0, true, engineClip<0, 0>},
    {"engine_small_load", 1.0, true, engineClip<0, 1>},
    {"engine_small_rev", 1.0, true, engineClip<0, 2>},
    {"engine_van_idle", 1.0, true, engineClip<1, 0>},
    {"engine_van_load", 1.0, true, engineClip<1, 1>},
    {"engine_van_rev", 1.0, true, engineClip<1, 2>},
    {"engine_bus_idle", 1.0, true, engineClip<2, 0>},
    {"engine_bus_load", 1.0, true, engineClip<2, 1>},
    {"engine_bus_rev", 1.0, true, engineClip<2, 2>},
    {"beeper", 1.0, true, beeper},
    {"squeal", 1.0, true, squeal},
    {"click_back", 0.08, false, clickBack},
};

struct Library {
    std::mutex mutex;
    std::map<std::string, ClipRef, std::less<>> made;
};
Library& library() {
    static Library lib;
    return lib;
}

}  // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> all = {"engine",
                                        "thud",
                                        "chime",
                                        "cheer",
                                        "applause",
                                        "click",
                                        "music",
                                        "music_menu",
                                        "music_level",
                                        "music_garage",
                                        "engine_small_idle",
                                        "engine_small_load",
                                        "engine_small_rev",
                                        "engine_van_idle",
                                        "engine_van_load",
                                        "engine_van_rev",
                                        "engine_bus_idle",
                                        "engine_bus_load",
                                        "engine_bus_rev",
                                        "beeper",
                                        "squeal",
                                        "click_back",
                                        "music_demo"};
        for (const WorldClip& w : worldClips()) all.emplace_back(w.name);
        return all;
    }();
    return n;
}

std::vector<ClipRef> madeClips() {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    std::vector<ClipRef> out;
    for (const auto& [name, c] : lib.made)
        if (c->made()) out.push_back(c);
    return out;
}

ClipRef clickFor(std::string_view buttonName) {
    std::string n(buttonName);
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool back = n.find("back") != std::string::npos || n.find("close") != std::string::npos;
    return get(back ? "click_back" : "click");
}

namespace {
// A clip described by its length; `fill` makes its samples when first mixed.
ClipRef describe(const char* name, double seconds, bool loops,
                 std::function<void(std::vector<float>&)> fill) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->sampleRate = kRate;
    c->loops = loops;
    c->maker = std::make_shared<ClipMaker>();
    c->maker->frames = Buffer::framesOf(seconds);
    c->maker->fill = std::move(fill);
    return c;
}
}  // namespace

ClipRef get(std::string_view name) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (auto it = lib.made.find(name); it != lib.made.end()) return it->second;
    ClipRef c;
    for (const Recipe& r : kRecipes)
        if (name == r.name)
            c = describe(r.name, r.seconds, r.loops, [&r](std::vector<float>& out) {
                Buffer buf(r.seconds, r.loops);
                r.fill(buf);
                out = std::move(buf.s);
            });
    for (const WorldClip& w : worldClips())
        if (name == w.name)
            c = describe(w.name, w.seconds, w.loops, [&w](std::vector<float>& out) {
                out.assign(Buffer::framesOf(w.seconds), 0.0f);
                w.fill(out);
            });
    if (c) return lib.made.emplace(std::string(name), std::move(c)).first->second;
    log::warning("there is no sound named {}", name);
    return nullptr;
}

}  // namespace ts::clips
