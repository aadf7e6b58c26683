#pragma once
// Sound: an SDL mixer of voices, audio sources on scene objects, the global listener volume and
// the game's clips, all synthesized in code when first mixed (no sound files ship).
//
// With no audio device (or --headless) everything still runs in silence: sources keep their
// state (isPlaying ends when the clip would have ended) and the mixer's voices advance with
// the frame time, so tests see the same behaviour as players.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/object.h"

namespace ts {

// Makes a synthesized clip's samples the first time they are wanted (and again after they were
// let go: the same samples, the recipe being fixed).
struct ClipMaker {
    std::size_t frames = 0;  // known before the samples are made
    std::function<void(std::vector<float>&)> fill;
    std::mutex mutex;
    std::vector<float> made;
    std::atomic<bool> ready{false};  // set while `made` holds the samples
};

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;  // mono, −1..1 (a clip with a maker keeps them there instead)
    bool loops = false;          // made to loop without a seam
    std::shared_ptr<ClipMaker> maker;

    std::size_t frameCount() const { return maker ? maker->frames : samples.size(); }
    // The samples, made on the first call from any thread: a run in silence never makes them.
    const std::vector<float>& pcm() const {
        if (!maker) return samples;
        if (!maker->ready.load(std::memory_order_acquire)) {
            std::lock_guard lock(maker->mutex);
            if (!maker->ready.load(std::memory_order_relaxed)) {
                maker->fill(maker->made);
                maker->ready.store(true, std::memory_order_release);
            }
        }
        return maker->made;
    }
    // Lets go of made samples; the next pcm() makes them again. The caller makes sure nothing
    // reads them meanwhile (Audio::releaseUnheld: no voice plays the clip). One being made just
    // now is left as it is (false): the caller never waits for a maker.
    bool release() const {
        if (!maker) return false;
        std::unique_lock lock(maker->mutex, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        maker->ready.store(false, std::memory_order_release);
        std::vector<float>().swap(maker->made);
        return true;
    }
    // True when the samples are there (pcm() would not have to make them).
    bool made() const { return !maker || maker->ready.load(std::memory_order_acquire); }
    float length() const {
        return sampleRate > 0 ? static_cast<float>(frameCount()) / sampleRate : 0.0f;
    }
};
using ClipRef = std::shared_ptr<const AudioClip>;

// The synthesized clips: "engine" (loop), "thud", "chime", "cheer", "applause", "click",
// "click_back", "music" (a short loop) and the pieces "music_menu", "music_level",
// "music_garage", "music_demo" (loops of a minute or more); per vehicle class ("small", "van",
// "bus") the engine layers "engine_<class>_idle", "_load" and "_rev" (loops), the "beeper" and
// "squeal" (loops); the contact and ambient clips of clips_world.h. Described once on first use
// and shared, their samples made when first mixed (or preloaded); an unknown name warns and
// gives nullptr.
namespace clips {
ClipRef get(std::string_view name);
const std::vector<std::string>& names();
// The click a button makes: "click_back" for the ones that go back or close, "click" else.
ClipRef clickFor(std::string_view buttonName);
// The clips described so far whose samples are made.
std::vector<ClipRef> madeClips();
}  // namespace clips

// Told of every clip that starts playing, by name (the captions of meaningful sounds). An
// engine service; main thread only.
class SoundListener {
  public:
    virtual ~SoundListener() = default;
    virtual void heard(std::string_view clip) = 0;
};

class Audio : public EngineSystem {
  public:
    static constexpr int kRate = 44100;
    using VoiceId = std::uint64_t;

    explicit Audio(Engine& engine);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    static Audio* current();

    // Opens the default output device; on failure writes one log line and stays silent.
    bool openDevice();
    // The same on a thread of its own (opening a device can take a tenth of a second, or more
    // on a slow sound server): the game starts meanwhile, its sounds advancing silently with
    // the frame time until the device plays; the scene's clips are then made as preloadClips
    // does. In the browser, where opening is quick and there are no threads, it opens at once.
    void openDeviceInBackground();
    bool hasDevice() const { return device_ != 0; }
    // Makes, in the background, the samples of the clips the scene's audio sources hold now, so
    // that their first play does not wait; a piece a music chooser switches to later is made
    // when it first plays (it starts a moment late). Also done by itself at the end of the
    // first frame after each scene load. Without a device nothing needs them.
    void preloadClips();
    // The long clips (the music pieces: kLongSeconds or more) that no audio source or music
    // chooser in the scene holds and no voice plays have their samples let go; a later scene
    // that wants one has it made again, the same, before its first frame ends. Done by
    // preloadClips, at every scene load.
    static constexpr float kLongSeconds = 20;
    void releaseUnheld();
    // Makes these clips' samples in the background (with a device; else nothing).
    void preload(const std::vector<ClipRef>& wanted);
    ClipRef clip(std::string_view name) const { return clips::get(name); }

    float listenerVolume() const;
    void setListenerVolume(float v);

    // --- voices (AudioSource uses these) ---
    VoiceId play(ClipRef clip, float volume, float pitch, bool loop);
    void update(VoiceId id, float volume, float pitch, bool loop);
    void stop(VoiceId id);
    bool voiceActive(VoiceId id) const;
    std::size_t voiceCount() const;
    // A fire-and-forget sound (button clicks).
    void playOneShot(std::string_view clipName, float volume = 1.0f);

    // Mixes `frames` interleaved frames of `channels` into `out` (the device callback; public
    // for tests and benchmarks).
    void mix(float* out, int frames, int channels);

    // Without a device the voices advance with the frame time.
    void endFrame() override;
    void sceneUnloading() override { scanScene_ = true; }

  private:
    struct Voice {
        VoiceId id;
        ClipRef clip;
        double pos = 0;  // in clip samples
        float volume = 1;
        float pitch = 1;
        bool loop = false;
    };
    void advance(double seconds);
    void makerLoop();

    Engine& engine_;
    mutable std::mutex mutex_;  // the device callback runs on SDL's audio thread
    std::vector<Voice> voices_;
    VoiceId next_ = 1;
    float listener_ = 1.0f;
    std::atomic<std::uint32_t> device_ = 0;  // set by the opening thread
    bool sdlAudio_ = false;
    std::thread opener_;
    std::atomic<bool> scanScene_ = true;
    // The clips waiting to be made, by one worker thread, off the mixer's thread.
    std::mutex makeMutex_;
    std::condition_variable makeWake_;
    std::deque<ClipRef> toMake_;
    bool quit_ = false;
    std::thread maker_;
};

// The global volume that scales every sound, as game code reads and writes it.
class AudioListener {
  public:
    static float volume();
    static void setVolume(float v);
};

class AudioSource : public Component {
  public:
    TS_COMPONENT(AudioSource)
    ClipRef clip;
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;   // playback speed; the engine loop follows the vehicle's speed with it
    bool loop = false;
    bool playOnAwake = false;  // at the creation step, and whenever the source is shown again
    bool mute = false;

    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip.
    float time() const { return static_cast<float>(playhead_); }
    // Plays a clip over whatever the source plays, scaled by the source's volume.
    void playOneShot(const ClipRef& c, float volumeScale = 1.0f);

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void update() override;

  private:
    Audio* mixer() const;
    void release();
    Audio::VoiceId voice_ = 0;
    bool playing_ = false;
    bool started_ = false;
    double playhead_ = 0;
};

// Picks the piece a music source plays by what is on screen: the piece of the first shown
// object in `byObject`, else `fallback`. A change starts the new piece from its top; a source
// that was stopped stays stopped (it takes the new piece when it plays again).
class MusicChooser : public Component {
  public:
    TS_COMPONENT(MusicChooser)
    Handle<AudioSource> source;
    ClipRef fallback;
    std::vector<std::pair<Handle<GameObject>, ClipRef>> byObject;

    void update() override;
};

}  // namespace ts
