/*
 * Checks the sound clips, the mixer that plays them and the components that drive it. Clips come
 * by name from a shared store and make their samples when asked for them. Sources and the music
 * chooser turn scene state into mixer voices, and a voice moves on either by mix() or, with no
 * device, by the frame time. The tests therefore either step the engine or pull samples from the
 * mixer directly. Some run without a mixer, where playing state and volume must behave the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "platform/audio/audio.h"
#include "support/test_world.h"

namespace ts {
namespace {

// A test world with a mixer, registered as a service so components can find it and as a system so
// it advances with the frames.
struct AudioWorld : test::TestWorld {
    AudioWorld() : audio(engine) {
        engine.setService<Audio>(&audio);
        engine.addSystem(&audio);
    }
    ~AudioWorld() {
        // The scene goes first, while the mixer still exists, because sources that are playing
        // have voices in it.
        engine.clear();
        engine.removeSystem(&audio);
    }
    Audio audio;
};

// Gives the loudness of a buffer as one number. An empty buffer gives 0 instead of a division by
// zero.
float rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0.0f : static_cast<float>(std::sqrt(s / v.size()));
}

TEST(AudioClips, EverySoundIsMadeAudibleAndLoopsHaveNoSeam) {
    for (const std::string& name : clips::names()) {
        ClipRef c = clips::get(name);
        ASSERT_TRUE(c) << name;
        // The same pointer must come back, which lets other tests compare clips by address.
        EXPECT_EQ(c, clips::get(name)) << "made once and shared";
        EXPECT_GT(c->length(), 0.03f) << name;
        if (name.starts_with("music_"))
            EXPECT_GE(c->length(), 60.0f) << name << ": a piece, not a jingle";
        else
            EXPECT_LT(c->length(), 10.0f) << name;
        const std::vector<float>& samples = c->pcm();
        EXPECT_EQ(samples.size(), c->frameCount()) << name << ": the length told before making";
        float peak = 0, maxStep = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_TRUE(std::isfinite(samples[i])) << name;
            peak = std::max(peak, std::fabs(samples[i]));
            // The largest jump between neighbouring samples is the measure for the loop point:
            // going from the last sample back to the first may not jump further than the clip
            // already does inside, give or take 1%.
            if (i > 0) maxStep = std::max(maxStep, std::fabs(samples[i] - samples[i - 1]));
        }
        EXPECT_GT(peak, 0.2f) << name;
        EXPECT_LE(peak, 1.0f) << name;
        if (c->loops) {
            const float seam = std::fabs(samples.front() - samples.back());
            EXPECT_LE(seam, maxStep * 1.01f) << name << ": the loop point jumps";
        }
    }
    EXPECT_TRUE(clips::get("engine")->loops);
    EXPECT_TRUE(clips::get("music")->loops);
}

TEST(MusicChooser, PlaysThePieceOfWhatIsShownAndLeavesAStoppedSourceStopped) {
    AudioWorld w;
    auto& src = w.engine.create("Music").addComponent<AudioSource>();
    src.clip = clips::get("music_menu");
    src.loop = true;
    src.playOnAwake = true;
    GameObject& garage = w.engine.create("garagePanel");
    garage.setActive(false);
    auto& chooser = w.engine.create("Chooser").addComponent<MusicChooser>();
    chooser.source = src;
    chooser.fallback = clips::get("music_menu");
    // The garage piece applies while the garage panel is active. With no listed object shown, the
    // chooser uses the fallback.
    chooser.byObject = {{garage, clips::get("music_garage")}};
    w.step();
    EXPECT_EQ(src.clip, clips::get("music_menu"));
    garage.setActive(true);
    w.run(0.5);
    EXPECT_EQ(src.clip, clips::get("music_garage"));
    EXPECT_TRUE(src.isPlaying());
    // Half a second has run since the switch, so a time below 0.6 s means playback began at zero
    // and didn't carry on from the old position.
    EXPECT_LT(src.time(), 0.6f) << "the new piece starts from its top";
    EXPECT_EQ(w.audio.voiceCount(), 1u) << "the old piece's voice is gone";
    // With the source stopped, the chooser still swaps the clip when the panel closes, but must
    // not start it playing.
    src.stop();
    garage.setActive(false);
    w.step();
    EXPECT_EQ(src.clip, clips::get("music_menu"));
    EXPECT_FALSE(src.isPlaying());
}

// A scene load lets go of the music pieces nothing in the new scene holds: made again, they are
// the same samples, and mixed they start from their top at once.
TEST(AudioMixer, PiecesNoSceneHoldsAreLetGoAndMadeAgainTheSame) {
    AudioWorld w;
    // Folds the samples into one number in which their order counts. It stands in for the samples,
    // whose memory is about to be released, so the remade ones can be compared.
    auto hashOf = [](const std::vector<float>& v) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (float x : v) h = (h ^ std::hash<float>{}(x)) * 0x100000001b3ull;
        return h;
    };
    // Each piece is held in a different way: by nothing, by a source, by the chooser's fallback,
    // by a playing voice, and last a short sound that isn't music. The references in this test
    // don't count as holding a piece, or idle would never be let go.
    const ClipRef idle = clips::get("music_level"), held = clips::get("music_menu"),
                  chosen = clips::get("music_demo"), playing = clips::get("music_garage"),
                  small = clips::get("thud");
    std::map<ClipRef, std::uint64_t> made;
    for (const ClipRef& c : {idle, held, chosen, playing, small}) made[c] = hashOf(c->pcm());
    w.engine.create("Music").addComponent<AudioSource>().clip = held;
    w.engine.create("Chooser").addComponent<MusicChooser>().fallback = chosen;
    const Audio::VoiceId voice = w.audio.play(playing, 1, 1, true);
    w.audio.preloadClips();  // what every scene load does
    EXPECT_FALSE(idle->made());
    // Zero capacity is asked for because a vector that is merely cleared would keep its memory.
    EXPECT_EQ(idle->maker->made.capacity(), 0u) << "its memory is given back";
    for (const ClipRef& c : {held, chosen, playing, small}) EXPECT_TRUE(c->made()) << c->name;
    w.audio.stop(voice);
    std::vector<float> out(256);
    // Playing a released piece has to make its samples again before the mix, and the first output
    // sample must be the first of the piece, with no silent start.
    w.audio.play(idle, 1, 1, false);
    w.audio.mix(out.data(), 256, 1);
    EXPECT_EQ(hashOf(idle->pcm()), made[idle]);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::fabs(idle->pcm()[i]) < 0.75f) {  // under the mixer's soft knee
            ASSERT_NEAR(out[i], idle->pcm()[i], 1e-6f) << "sample " << i;
        }
}

TEST(AudioClips, BackAndCloseButtonsClickLower) {
    // The word may stand at the start or the end of the button's name. Other names, the empty one
    // included, get the plain click.
    for (const char* n : {"storeBack", "closeBtn", "BackButton"})
        EXPECT_EQ(clips::clickFor(n), clips::get("click_back")) << n;
    for (const char* n : {"garagePanel", "buyBtn", ""})
        EXPECT_EQ(clips::clickFor(n), clips::get("click")) << n;
}

TEST(AudioClips, UnknownNameWarnsAndGivesNothing) {
    test::TestWorld w;
    EXPECT_EQ(clips::get("kazoo"), nullptr);
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 1);
}

TEST(AudioSource, KeepsItsStateWithAndWithoutAMixer) {
    struct Case {
        const char* what;
        bool mixer;
        bool loop;
        float pitch;
        double after;  // seconds of frames
        bool playing;
    };
    const float len = clips::get("chime")->length();
    // Times are in seconds of the clip's own length, with 0.1 s added where it must be over. At
    // double pitch the clip lasts len / 2. The last two rows repeat the first two without a mixer
    // and expect the same state.
    const Case cases[] = {
        {"playing halfway", true, false, 1, len * 0.5, true},
        {"over at the end", true, false, 1, len + 0.1, false},
        {"a loop goes on", true, true, 1, len * 3, true},
        {"double pitch ends in half the time", true, false, 2, len * 0.5 + 0.1, false},
        {"silent run, same state: halfway", false, false, 1, len * 0.5, true},
        {"silent run, same state: ended", false, false, 1, len + 0.1, false},
    };
    for (const Case& c : cases) {
        test::TestWorld plain;
        AudioWorld withMixer;
        // Both worlds are built for each case and the reference picks one, so the steps below are
        // the same with and without a mixer.
        test::TestWorld& w = c.mixer ? withMixer : plain;
        auto& src = w.engine.create("Sound").addComponent<AudioSource>();
        src.clip = clips::get("chime");
        src.loop = c.loop;
        src.pitch = c.pitch;
        w.step();
        src.play();
        EXPECT_TRUE(src.isPlaying()) << c.what;
        w.run(c.after);
        EXPECT_EQ(src.isPlaying(), c.playing) << c.what;
        if (c.mixer) {
            EXPECT_EQ(withMixer.audio.voiceCount(), c.playing ? 1u : 0u) << c.what;
        }
    }
}

TEST(AudioSource, StopDisableAndDestroyFreeTheVoice) {
    AudioWorld w;
    GameObject& o = w.engine.create("Music");
    auto& src = o.addComponent<AudioSource>();
    src.clip = clips::get("music");
    src.loop = true;
    src.playOnAwake = true;
    w.step();
    EXPECT_TRUE(src.isPlaying()) << "plays on awake";
    EXPECT_EQ(w.audio.voiceCount(), 1u);
    src.stop();
    EXPECT_FALSE(src.isPlaying());
    // The voice is freed by stop() itself, with no frame in between. Switching the object off
    // below does the same.
    EXPECT_EQ(w.audio.voiceCount(), 0u);
    src.play();
    o.setActive(false);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(w.audio.voiceCount(), 0u);
    o.setActive(true);
    EXPECT_TRUE(src.isPlaying()) << "play on awake again when shown";
    w.engine.destroy(o);
    // The voice count is checked after a step, which gives the engine a frame to carry out the
    // destruction.
    w.step();
    EXPECT_EQ(w.audio.voiceCount(), 0u);
    // No clip: nothing plays.
    auto& empty = w.engine.create("Empty").addComponent<AudioSource>();
    empty.play();
    EXPECT_FALSE(empty.isPlaying());
}

TEST(AudioMixer, ListenerVolumeScalesEverything) {
    AudioWorld w;
    // Measures one voice at the given volumes. It is stopped afterwards so that the next
    // measurement isn't mixed on top of it, and each new voice starts the clip afresh, which makes
    // the results comparable.
    auto mixed = [&](float listener, float volume) {
        w.audio.setListenerVolume(listener);
        const auto id = w.audio.play(clips::get("engine"), volume, 1.0f, true);
        std::vector<float> out(2 * 2048);
        w.audio.mix(out.data(), 2048, 2);
        w.audio.stop(id);
        return rms(out);
    };
    const float full = mixed(1, 1);
    EXPECT_GT(full, 0.05f);
    EXPECT_NEAR(mixed(0.5f, 1), full * 0.5f, full * 0.01f);
    EXPECT_NEAR(mixed(1, 0.25f), full * 0.25f, full * 0.01f);
    EXPECT_EQ(mixed(0, 1), 0.0f);
    // The static setter reaches the mixer of the current world, and both must then report the same
    // value.
    AudioListener::setVolume(0.3f);
    EXPECT_FLOAT_EQ(w.audio.listenerVolume(), 0.3f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.3f);
    AudioListener::setVolume(7);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f) << "clamped";
}

TEST(AudioMixer, HigherPitchPlaysFasterAndOneShotsEnd) {
    AudioWorld w;
    ClipRef c = clips::get("click");
    const auto frames = static_cast<int>(c->frameCount());
    w.audio.play(c, 1, 2.0f, false);
    std::vector<float> out(2 * frames);
    // At pitch 2 each output frame uses up two clip frames, so half the frames are enough. The 2
    // extra cover an odd frame count and rounding.
    w.audio.mix(out.data(), frames / 2 + 2, 2);
    EXPECT_EQ(w.audio.voiceCount(), 0u) << "double pitch is done in half the frames";
    w.audio.playOneShot("click");
    EXPECT_EQ(w.audio.voiceCount(), 1u);
    w.run(0.2);  // no device: voices advance with the frame time
    EXPECT_EQ(w.audio.voiceCount(), 0u);
}

TEST(AudioListener, KeptWithoutAMixer) {
    test::TestWorld w;
    AudioListener::setVolume(0.25f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.25f);
    // Puts full volume back, as the setter isn't tied to this test's world.
    AudioListener::setVolume(1);
}

}  // namespace
}  // namespace ts
