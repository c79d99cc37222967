#pragma once
// Mixes what the audio sources play into an output sink, once a frame (at the end of the frame).
// A playing source reports each stretch of its clip that it played, with the unscaled engine time
// at which the stretch began; the mixer puts output frame n (at n / rate seconds on that clock)
// where the stretch's clip time falls, so the output follows engine time sample for sample,
// whatever the frame steps. Clips at another rate are resampled (linear), mono is spread to every
// channel and a multi-channel clip is averaged into mono. Each source's volume and the app's
// master volume (NativeServices) scale its samples; the sum is clipped to 16 bits.
//
//     auto sink = std::make_shared<eng::WavFileSink>("visit.wav", eng::AudioFormat{48000, 2});
//     eng::AudioMixer::Get().SetOutput(sink, sink->Format());
//     ... frames run ...
//     eng::AudioMixer::Get().SetOutput(nullptr, {});
//     sink->Finish(error);
//
// Without an output nothing is kept: sources play on their playheads only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/Engine.h"

namespace eng {

class AudioMixer final : public EngineSystem {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxRate = 192000;

    explicit AudioMixer(Engine& engine);
    ~AudioMixer() override;
    static AudioMixer& Get() { return Engine::Current().System<AudioMixer>(); }

    // Mixes into `sink` from the current unscaled time on (the rate and channels are clamped to
    // 8000..192000 Hz and 1..8); null ends the output after mixing what is due.
    void SetOutput(std::shared_ptr<AudioSink> sink, AudioFormat format);
    bool HasOutput() const { return sink != nullptr; }
    const AudioFormat& Format() const { return format; }
    // Output frames written since SetOutput.
    std::uint64_t FramesWritten() const { return nextFrame - firstFrame; }

    // A source played `from` to `to` seconds of `clip` at `volume`, beginning at `startTime` on
    // the unscaled clock. Ignored without an output.
    void Played(std::shared_ptr<const AudioClip> clip, float volume, double startTime, double from, double to);
    // Writes the output frames up to the current unscaled time; the end-of-frame hook calls it.
    void Mix();

private:
    struct Stretch {
        std::shared_ptr<const AudioClip> clip;
        float volume;
        double startTime;
        double from;
        double to;
    };
    void MixStretch(const Stretch& stretch, float gain);

    Engine& engine;
    FrameHookId hook = 0;
    std::shared_ptr<AudioSink> sink;
    AudioFormat format;
    std::int64_t firstFrame = 0;
    std::int64_t nextFrame = 0;  // absolute output frame: n is at n / rate seconds
    std::int64_t blockEnd = 0;
    std::vector<Stretch> pending;
    std::vector<float> mix;
    std::vector<std::int16_t> out;
};

}  // namespace eng
