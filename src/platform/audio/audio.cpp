/*
 * Sums the playing voices into one float stream and keeps scene sound sources in step with it. A
 * source asks the mixer for a voice, keeps its id, and while it plays sends volume, pitch and loop
 * through that id on each update; SDL's audio thread pulls the sum through mix. Voices and the
 * listener volume are shared with that thread under mutex_, while the queue of clips to synthesize
 * has its own makeMutex_, so the worker can make samples without holding up the mixer. Voices move
 * forward in mix when a device is open and in endFrame when none is.
 */
#include "platform/audio/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/background.h"
#include "platform/engine/log.h"

namespace ts {
namespace {

// Game code may set the listener volume in a run with no mixer (tests, tools); it is kept here.
float g_fallbackListener = 1.0f;

// ALSA prints its own lines to stderr for every device it cannot open (a box with no sound
// card prints eight); the game says it once, in its log. The library is the one SDL loads.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {
}

void quietAlsa() {
#ifdef __EMSCRIPTEN__
    return;  // the browser's audio: no ALSA, and nothing to load
#endif
    static bool done = false;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
    if (set) set(silentAlsa);
    // Kept loaded: the handler lives in it.
}

// SDL gives the length in bytes; a stereo float frame takes 8, so 8192 bytes are 1024 frames.
void callback(void* user, Uint8* stream, int len) {
    auto* a = static_cast<Audio*>(user);
    a->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float) * 2), 2);
}

}  // namespace

Audio::Audio(Engine& engine) : engine_(engine) {
}

Audio::~Audio() {
    // The opener writes device_ and sdlAudio_, so it has to finish before they are read below.
    if (opener_.joinable()) opener_.join();
    {
        std::lock_guard lock(makeMutex_);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep. A clip already being made is finished before the join returns.
        quit_ = true;
        toMake_.clear();
    }
    makeWake_.notify_all();
    if (maker_.joinable()) maker_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Audio* Audio::current() {
    Engine* e = Engine::currentOrNull();
    return e ? e->service<Audio>() : nullptr;
}

bool Audio::openDevice() {
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::info("no audio device ({}); the game runs in silence", SDL_GetError());
        return false;
    }
    sdlAudio_ = true;
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The last argument allows no changes to the wanted format: SDL converts for the hardware if
    // it must, so the callback can count on stereo floats at kRate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        log::info("no audio device ({}); the game runs in silence", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
        return false;
    }
    // SDL opens devices paused. Starting it only now means device_ is set before the first
    // callback, and mix decides by device_ whether to skip clips not made yet.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio::openDeviceInBackground() {
#ifdef __EMSCRIPTEN__
    openDevice();
#else
    // A finished thread stays joinable until it is joined, so this runs one attempt per Audio,
    // even if that attempt failed.
    if (device_ != 0 || opener_.joinable()) return;
    opener_ = std::thread([this] {
        // The frame's thread looks over the scene at its next frame's end.
        if (openDevice()) scanScene_ = true;
        // SDL keeps its error text per thread, freed only for threads of its own making.
        SDL_TLSCleanup();
    });
#endif
}

void Audio::releaseUnheld() {
    std::vector<ClipRef> held;
    for (const AudioSource* src : engine_.findObjectsOfType<AudioSource>(true))
        if (src->clip) held.push_back(src->clip);
    for (const MusicChooser* m : engine_.findObjectsOfType<MusicChooser>(true)) {
        held.push_back(m->fallback);
        for (const auto& [shown, piece] : m->byObject) held.push_back(piece);
    }
    const auto longFrames = static_cast<std::size_t>(kLongSeconds * kRate);
    // With mutex_ held no mix can be reading samples, and with makeMutex_ held the queue cannot
    // change between the checks and the release. A clip the worker has already taken off the queue
    // is covered by the try-lock in AudioClip::release.
    std::scoped_lock lock(mutex_, makeMutex_);
    for (const ClipRef& c : clips::madeClips()) {
        // The limit is 20 * 44100 = 882000 frames, so the short effects stay made once they have
        // been.
        if (c->frameCount() < longFrames || std::find(held.begin(), held.end(), c) != held.end() ||
            std::find(toMake_.begin(), toMake_.end(), c) != toMake_.end() ||
            std::any_of(voices_.begin(), voices_.end(),
                        [&](const Voice& v) { return v.clip == c; }))
            continue;
        c->release();
    }
}

void Audio::preloadClips() {
    // Cleared before the scan: if the opener sets it meanwhile, the next endFrame scans again and
    // the request is not lost.
    scanScene_ = false;
    releaseUnheld();
    if (device_ == 0) return;
    std::vector<ClipRef> wanted;
    for (const AudioSource* src : engine_.findObjectsOfType<AudioSource>(true))
        if (src->clip) wanted.push_back(src->clip);
    preload(wanted);
}

void Audio::preload(const std::vector<ClipRef>& wanted) {
    if (device_ == 0) return;
#ifdef __EMSCRIPTEN__
    // No threads in the browser: right after this frame.
    for (const ClipRef& c : wanted)
        if (c && !c->made()) runInBackground([c] { c->pcm(); });
#else
    {
        std::lock_guard lock(makeMutex_);
        for (const ClipRef& c : wanted)
            if (c && !c->made() && std::find(toMake_.begin(), toMake_.end(), c) == toMake_.end())
                toMake_.push_back(c);
        if (toMake_.empty()) return;
        // The worker starts with the first clip that needs making, so a run without a device never
        // has one.
        if (!maker_.joinable()) maker_ = std::thread([this] { makerLoop(); });
    }
    makeWake_.notify_one();
#endif
}

void Audio::makerLoop() {
    for (;;) {
        ClipRef c;
        {
            std::unique_lock lock(makeMutex_);
            makeWake_.wait(lock, [this] { return quit_ || !toMake_.empty(); });
            // Quitting is tested before the queue, so waiting clips are dropped at shutdown.
            if (quit_) return;
            c = toMake_.front();
            toMake_.pop_front();
        }
        // Made outside the lock, so preload never waits for synthesis. If the same clip was queued
        // again meanwhile, the second call finds it ready and returns at once.
        c->pcm();
    }
}

float Audio::listenerVolume() const {
    std::lock_guard lock(mutex_);
    return listener_;
}

void Audio::setListenerVolume(float v) {
    std::lock_guard lock(mutex_);
    // clamp would let NaN through, so NaN and both infinities become 0 first; 1.7 becomes 1.
    listener_ = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
}

Audio::VoiceId Audio::play(ClipRef clip, float volume, float pitch, bool loop) {
    // Ids start at 1, so 0 means no voice. Refusing empty clips also keeps the length above zero
    // for the fmod calls in mix and advance.
    if (!clip || clip->frameCount() == 0) return 0;
    // Told before the lock is taken, so the listener's code does not run under mutex_, and also
    // when there is no device.
    if (auto* listener = engine_.service<SoundListener>()) listener->heard(clip->name);
    // The mixer never makes samples on the device's thread: a voice whose clip is not made yet
    // waits, silent, until the worker has made it.
    if (device_ != 0 && !clip->made()) preload({clip});
    std::lock_guard lock(mutex_);
    const VoiceId id = next_++;
    voices_.push_back({id, std::move(clip), 0, volume, pitch, loop});
    return id;
}

// Keeps the voice's position, so a loop can change pitch without starting over. An id whose voice
// has ended matches nothing and is ignored.
void Audio::update(VoiceId id, float volume, float pitch, bool loop) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.id == id) {
            v.volume = volume;
            v.pitch = pitch;
            v.loop = loop;
        }
}

void Audio::stop(VoiceId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

bool Audio::voiceActive(VoiceId id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
}

std::size_t Audio::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Audio::playOneShot(std::string_view clipName, float volume) {
    play(clips::get(clipName), volume, 1.0f, false);
}

void Audio::mix(float* out, int frames, int channels) {
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
    std::lock_guard lock(mutex_);
    const float master = listener_;
    for (Voice& v : voices_) {
        // A skipped voice keeps its position, so it starts from its top once made. Without a
        // device there is no such wait, and pcm() below makes the samples on the calling thread.
        if (device_ != 0 && !v.clip->made()) continue;
        const auto& s = v.clip->pcm();
        const double n = static_cast<double>(s.size());
        // Clip samples per output frame: pitch 2 on a 44100 Hz clip gives 2, an octave up. A
        // negative pitch counts as 0, so a voice never runs backwards.
        const double step = std::max(0.0f, v.pitch) * v.clip->sampleRate / kRate;
        const float gain = std::clamp(v.volume, 0.0f, 1.0f) * master;
        for (int f = 0; f < frames; ++f) {
            if (v.pos >= n) {
                if (!v.loop) break;
                v.pos = std::fmod(v.pos, n);
            }
            const auto i0 = static_cast<std::size_t>(v.pos);
            std::size_t i1 = i0 + 1;
            // The sample after the last is the first one in a loop, which keeps the seam smooth; a
            // one-shot repeats its last sample and so never reads past the end.
            if (i1 >= s.size()) i1 = v.loop ? 0 : i0;
            // Linear interpolation: at position 10.25 the result is three quarters of sample 10
            // and one quarter of sample 11.
            const float t = static_cast<float>(v.pos - static_cast<double>(i0));
            const float x = (s[i0] + (s[i1] - s[i0]) * t) * gain;
            for (int c = 0; c < channels; ++c) out[f * channels + c] += x;
            v.pos += step;
        }
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.loop && v.pos >= static_cast<double>(v.clip->frameCount());
    });
    // A soft knee instead of hard clipping when many sounds pile up.
    for (int i = 0; i < frames * channels; ++i) {
        const float x = out[i];
        const float a = std::fabs(x);
        // Up to 0.8 the signal is untouched; above it the curve goes on with the same slope and
        // levels off towards 1. A sum of 1.0 comes out at about 0.95, and the sign is kept.
        if (a > 0.8f) out[i] = std::copysign(0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f), x);
    }
}

void Audio::advance(double seconds) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const double n = static_cast<double>(v.clip->frameCount());
        // At pitch 1 a frame of 1/60 s moves a 44100 Hz voice by 735 samples; in a loop of 22050,
        // position 22000 wraps to 685.
        v.pos += seconds * std::max(0.0f, v.pitch) * v.clip->sampleRate;
        if (v.loop && v.pos >= n) v.pos = std::fmod(v.pos, n);
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.loop && v.pos >= static_cast<double>(v.clip->frameCount());
    });
}

void Audio::endFrame() {
    // By the end of a scene's first frame its objects (and the vehicles' sound layers) exist.
    if (scanScene_) preloadClips();
    // With a device mix moves the voices, and advancing them here as well would count the time
    // twice.
    if (device_ == 0) advance(engine_.unscaledDeltaTime());
}

// --------------------------------------------------------------------------- listener

float AudioListener::volume() {
    if (Audio* a = Audio::current()) return a->listenerVolume();
    return g_fallbackListener;
}

void AudioListener::setVolume(float v) {
    if (Audio* a = Audio::current())
        a->setListenerVolume(v);
    else
        g_fallbackListener = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
}

// --------------------------------------------------------------------------- source

Audio* AudioSource::mixer() const {
    return engine().service<Audio>();
}

// Leaves playing_ and playhead_ to the caller. The id is cleared even without a mixer, so later
// updates cannot address an old voice.
void AudioSource::release() {
    if (voice_ != 0)
        if (Audio* a = mixer()) a->stop(voice_);
    voice_ = 0;
}

void AudioSource::play() {
    // The old voice goes first; once its id is overwritten nothing here could stop it, and a loop
    // would sound on.
    release();
    playhead_ = 0;
    playing_ = clip && clip->frameCount() > 0;
    if (!playing_) return;
    // A muted source still gets a voice, at volume 0, so unmuting joins the clip where it has got
    // to.
    if (Audio* a = mixer()) voice_ = a->play(clip, mute ? 0.0f : volume, pitch, loop);
}

void AudioSource::stop() {
    release();
    playing_ = false;
    playhead_ = 0;
}

void AudioSource::playOneShot(const ClipRef& c, float volumeScale) {
    // The voice's id is not kept: stopping, muting or hiding the source later does not touch this
    // sound.
    if (Audio* a = mixer(); a && c) a->play(c, mute ? 0.0f : volume * volumeScale, 1.0f, false);
}

// Playing waits for the creation step: a scene sets the clip after adding the source.
void AudioSource::start() {
    started_ = true;
    // A source already played by hand before this step is not restarted.
    if (playOnAwake && !playing_) play();
}

void AudioSource::onEnable() {
    // Does nothing before start() has run, which does the first play itself. Later showings begin
    // from the top, since onDisable stopped the source.
    if (started_ && playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
}
void AudioSource::onDestroy() {
    stop();
}

void AudioSource::update() {
    if (!playing_ || !clip) return;
    // The source keeps its own time and does not ask the mixer, so isPlaying ends even when there
    // is no mixer or voice.
    playhead_ += static_cast<double>(engine().unscaledDeltaTime()) * std::max(0.0f, pitch);
    const double len = clip->length();
    if (playhead_ >= len) {
        // A loop of 0.5 s at 0.51 s goes on from 0.01 s. A length of 0 cannot wrap and ends the
        // source instead.
        if (loop && len > 0) {
            playhead_ = std::fmod(playhead_, len);
        } else {
            release();
            playing_ = false;
            playhead_ = 0;
            return;
        }
    }
    if (voice_ != 0)
        if (Audio* a = mixer()) a->update(voice_, mute ? 0.0f : volume, pitch, loop);
}

// --------------------------------------------------------------------------- music chooser

void MusicChooser::update() {
    AudioSource* src = source.get();
    if (src == nullptr) return;
    ClipRef want = fallback;
    for (const auto& [object, piece] : byObject)
        if (const GameObject* o = object.get(); o && o->activeInHierarchy()) {
            // The order of byObject is the priority; an object that is gone or hidden is passed
            // over.
            want = piece;
            break;
        }
    // With nothing to choose the present clip stays, and an unchanged choice leaves the piece
    // running without a restart.
    if (!want || want == src->clip) return;
    src->clip = want;
    // The mixer's voice holds the clip it was started with, so the new piece is heard only after a
    // fresh play().
    if (src->isPlaying()) src->play();
}

}  // namespace ts
