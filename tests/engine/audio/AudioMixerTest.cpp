/*
 * Plays clips through audio sources and compares what the mixer hands to its sink, sample by
 * sample, with values worked out by hand. A test sets the output first, then gives a source its
 * clip, plays it and lets engine time run, so an index in the sink is a moment since the output
 * was set. The helper clips are built to make this readable: one shows the position in its values,
 * the other shows the gain. The last test sends the same path into a WAV file and decodes it
 * again.
 */
#include "engine/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/audio/AudioSource.h"
#include "engine/audio/WavFileSink.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/media/AudioDecoder.h"
#include "engine/native/NativeServices.h"
#include "host/common/ScratchDir.h"
#include "tests/support/AudioClips.h"
#include "tests/support/EngineFixture.h"

namespace {

// Collects what the mixer writes in one growing buffer, so block borders disappear and only the
// order of the samples counts.
class MemorySink : public eng::AudioSink {
public:
    void Write(std::span<const std::int16_t> interleaved) override {
        samples.insert(samples.end(), interleaved.begin(), interleaved.end());
    }
    std::vector<std::int16_t> samples;
};

// A clip whose every sample says its frame: frame i holds i % 30000.
std::shared_ptr<eng::AudioClip> Ramp(int rate, double seconds) {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->frequency = rate;
    clip->channels = 1;
    clip->samples.resize(static_cast<std::size_t>(seconds * rate));
    // The wrap at 30000 keeps the values inside the 16-bit range, whose top is 32767, so each one
    // stays exact.
    for (std::size_t i = 0; i < clip->samples.size(); ++i) clip->samples[i] = static_cast<std::int16_t>(i % 30000);
    return clip;
}

// A constant clip has the same value wherever it is read, so resampling leaves it alone and any
// change in the output comes from volume, mixing or silence.
std::shared_ptr<eng::AudioClip> Level(int rate, double seconds, std::int16_t value) {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->frequency = rate;
    clip->channels = 1;
    clip->samples.assign(static_cast<std::size_t>(seconds * rate), value);
    return clip;
}

class AudioMixerTest : public test::EngineFixture {
protected:
    // Also called by hand in the middle of a test after the engine is replaced, to point a and b
    // at sources of the new engine.
    void SetUp() override {
        engine->Scenes().Define("S", [this](eng::SceneBuilder& s) {
            a = &s.Object("A").Add<eng::AudioSource>();
            b = &s.Object("B").Add<eng::AudioSource>();
        });
        engine->Scenes().LoadScene("S");
    }
    void Output(int rate, int channels) { eng::AudioMixer::Get().SetOutput(sink, {rate, channels}); }
    // Wraps a copy of the heard samples as a clip so that the measuring helpers can be used on it.
    // The rate and channels must be those given to Output.
    eng::AudioClip Heard(int rate, int channels) const {
        eng::AudioClip clip;
        clip.frequency = rate;
        clip.channels = channels;
        clip.samples = sink->samples;
        return clip;
    }

    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    eng::AudioSource* a = nullptr;
    eng::AudioSource* b = nullptr;
};

TEST_F(AudioMixerTest, AClipLandsAtItsTimeAndLevelWithSilenceAround) {
    Output(48000, 1);
    eng::NativeServices::Get().SetMasterVolume(0.8f);
    a->clip = Level(48000, 0.5, 10000);
    a->volume = 0.5f;
    RunFor(0.25);
    a->Play();
    RunFor(0.75);
    ASSERT_EQ(sink->samples.size(), 48000u) << "one second of output for one second of engine time";
    auto at = [&](std::size_t i) { return sink->samples[i]; };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(11998), 0);
    // 0.25 s at 48000 frames a second is frame 12000, and 10000 × 0.5 source volume × 0.8 master
    // volume is 4000. The indexes checked keep one or two frames away from the edges to allow for
    // rounding.
    EXPECT_EQ(at(12001), 4000) << "the clip starts with the frame after Play, at 0.25 s";
    EXPECT_EQ(at(35998), 4000);
    EXPECT_EQ(at(36002), 0) << "and ends 0.5 s later";
    EXPECT_EQ(at(47999), 0);
    int level = 0;
    for (auto v : sink->samples) level += v == 4000;
    // 0.5 s of sound is 24000 frames; counting them catches gaps that the single probes would
    // miss.
    EXPECT_NEAR(level, 24000, 2);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_DOUBLE_EQ(a->PlaybackTime(), 0.5) << "the position holds at the end";
}

TEST_F(AudioMixerTest, AToneIsResampledToTheOutputRateAtItsVolume) {
    Output(48000, 2);
    a->clip = std::make_shared<eng::AudioClip>(test::Tone(441, 44100, 1, 1.0, 0.5));
    a->volume = 0.5f;
    a->Play();
    RunFor(1.0);
    const eng::AudioClip heard = Heard(48000, 2);
    EXPECT_NEAR(test::ToneFrequency(heard, 0), 441, 1);
    EXPECT_NEAR(test::ToneFrequency(heard, 1), 441, 1) << "mono goes to both channels";
    // A peak of 0.5 at volume 0.5 gives 0.25, and a sine's RMS is its peak divided by the square
    // root of 2, about 0.177. The window from 0.1 s to 0.9 s leaves out the start and end of the
    // tone.
    EXPECT_NEAR(test::Rms(heard, 1, 4800, 43200), 0.25 / std::sqrt(2.0), 0.005);
}

TEST_F(AudioMixerTest, TheOutputFollowsEngineTimeWhateverTheFrameSteps) {
    auto clip = Ramp(48000, 2.0);
    Output(48000, 1);
    a->clip = clip;
    a->Play();
    RunFor(1.5, 1.0 / 60);
    const auto even = sink->samples;

    sink->samples.clear();
    // The old engine is destroyed before the new one is made; a plain assignment would construct
    // the second while the first still lives. The output has to be set again, as the new engine's
    // mixer knows no sink.
    engine.reset();
    engine = std::make_unique<eng::Engine>();
    SetUp();
    Output(48000, 1);
    a->clip = clip;
    a->Play();
    double sum = 0;
    // Some steps are no whole number of samples, for example 0.0123 s is 590.4 at 48000. The mixer
    // has to carry such fractions on, or the total would drift from 72000 samples.
    for (double dt : {0.0123, 0.05, 0.3, 0.001, 0.1366}) {
        Step(1, dt);
        sum += dt;
    }
    Step(1, 1.5 - sum);
    ASSERT_EQ(sink->samples.size(), even.size());
    for (std::size_t i = 0; i < even.size(); ++i) ASSERT_EQ(sink->samples[i], even[i]) << i;
    // Equal runs could both be wrong, so the even run is also checked against the ramp itself at
    // scattered frames.
    for (std::size_t i = 0; i < even.size(); i += 997) ASSERT_EQ(even[i], static_cast<std::int16_t>(i % 30000)) << i;
}

TEST_F(AudioMixerTest, ASeekGoesOnFromTheNewPositionAndALoopWraps) {
    Output(48000, 1);
    a->clip = Ramp(48000, 1.0);
    a->Play();
    RunFor(0.5);
    a->SetPlaybackTime(0);
    RunFor(0.25);
    ASSERT_EQ(sink->samples.size(), 36000u);
    // Half a second is 24000 frames, so the seek takes effect between index 23999 and 24000,
    // without a gap or a repeated sample.
    EXPECT_EQ(sink->samples[23999], 23999);
    EXPECT_EQ(sink->samples[24000], 0) << "set to 0, it plays again from its start";
    EXPECT_EQ(sink->samples[24000 + 6000], 6000);

    a->loop = true;
    a->SetPlaybackTime(0.9);
    RunFor(0.25);
    // From 0.9 s, frame 43200, there are 4800 frames to the end. The last one is frame 47999 with
    // value 17999, and the next must be frame 0.
    EXPECT_EQ(sink->samples[36000 + 4799], 47999 % 30000);
    EXPECT_EQ(sink->samples[36000 + 4800], 0) << "a loop wraps to its start";
    EXPECT_TRUE(a->IsPlaying());
}

TEST_F(AudioMixerTest, SourcesAddUpAtTheMasterVolumeAndClip) {
    Output(48000, 1);
    a->clip = Level(48000, 1.0, 20000);
    b->clip = Level(24000, 1.0, 20000);
    a->Play();
    b->Play();
    RunFor(0.5);
    EXPECT_EQ(sink->samples[1000], 32767) << "the sum is clipped";
    eng::NativeServices::Get().SetMasterVolume(0.25f);
    RunFor(0.25);
    // The sum of 40000 times 0.25 is 10000. Clipping before the master volume would give about
    // 8191, so this fixes the order: add, scale, then clip.
    EXPECT_EQ(sink->samples[30000], 10000);
    a->Pause();
    RunFor(0.1);
    // Only b is left: 20000 × 0.25 is 5000.
    EXPECT_EQ(sink->samples.back(), 5000) << "a paused source is silent";
    eng::NativeServices::Get().SetMasterVolume(0);
    RunFor(0.1);
    EXPECT_EQ(sink->samples.back(), 0) << "muted";
}

TEST_F(AudioMixerTest, AWavFileSinkWritesTheFileWholeAtTheEnd) {
    hostcommon::ScratchDir scratch{"audio-mixer-test"};
    const auto file = scratch.path() / "out.wav";
    auto wav = std::make_shared<eng::WavFileSink>(file, eng::AudioFormat{22050, 1});
    std::string error;
    ASSERT_TRUE(wav->Open(error)) << error;
    eng::AudioMixer::Get().SetOutput(wav, wav->Format());
    a->clip = Level(22050, 0.5, 1234);
    a->Play();
    RunFor(1.0);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing under the name before the end";
    // The sink is taken off the mixer before it is finished, so no frame can write to it any more.
    // Finish then brings the file to its final name.
    eng::AudioMixer::Get().SetOutput(nullptr, {});
    ASSERT_TRUE(wav->Finish(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = eng::AudioDecoder::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), {});
    ASSERT_TRUE(decoded.clip) << decoded.error;
    // One second at 22050 gives 22050 frames although the clip lasts 0.5 s. Its sound ends at
    // frame 11025, so frame 100 is heard and frame 20000 is silence.
    EXPECT_EQ(decoded.clip->FrameCount(), 22050u);
    EXPECT_EQ(decoded.clip->samples[100], 1234);
    EXPECT_EQ(decoded.clip->samples[20000], 0);

    {
        // The inner scope destroys the sink without Finish, which must remove the partial file as
        // well.
        eng::WavFileSink dropped(scratch.path() / "dropped.wav", {48000, 2});
        ASSERT_TRUE(dropped.Open(error));
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "dropped.wav.part"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "dropped.wav"));
}

}  // namespace
