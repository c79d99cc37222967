/*
 * Turns the stretches that sources report through Played into blocks of samples, one block for
 * each Mix that finds new frames due. Played only queues; Mix sums the queue into a float buffer,
 * empties it and hands the sink everything from nextFrame to the current unscaled time. The next
 * block starts where the last ended, so frames are neither skipped nor written twice. SetOutput
 * restarts this count and has to come first, since without a sink both calls return at once.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/native/NativeServices.h"

namespace eng {

namespace {

// The first output frame at or after `seconds`: frame n belongs to the engine frame whose time
// span [start, end) holds n / rate, for the blocks as for the stretches of the sources.
std::int64_t FirstFrameFrom(double seconds, int rate) {
    // The small tolerance absorbs rounding: a product that comes out as 4800.0000001 still gives
    // frame 4800, not 4801.
    return static_cast<std::int64_t>(std::ceil(seconds * rate - 1e-6));
}

}  // namespace

AudioMixer::AudioMixer(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::EndOfFrame, [this] { Mix(); });
}

AudioMixer::~AudioMixer() { engine.RemoveFrameHook(hook); }

void AudioMixer::SetOutput(std::shared_ptr<AudioSink> value, AudioFormat formatIn) {
    // The old sink is owed its frames in the old format, so this runs before the format and the
    // counters change.
    if (sink) Mix();
    pending.clear();
    sink = std::move(value);
    format.rate = std::clamp(formatIn.rate, 8000, kMaxRate);
    format.channels = std::clamp(formatIn.channels, 1, kMaxChannels);
    firstFrame = nextFrame = FirstFrameFrom(engine.GetTime().unscaledTime, format.rate);
}

void AudioMixer::Played(std::shared_ptr<const AudioClip> clip, float volume, double startTime, double from,
                        double to) {
    // MixStretch relies on these checks for its frame and channel arithmetic. Written as !(to >
    // from), the last one also turns away NaN.
    if (!sink || !clip || clip->channels < 1 || clip->frequency < 1 || clip->FrameCount() == 0 || !(to > from))
        return;
    pending.push_back({std::move(clip), volume, startTime, from, to});
}

void AudioMixer::Mix() {
    if (!sink) return;
    blockEnd = FirstFrameFrom(engine.GetTime().unscaledTime, format.rate);
    if (blockEnd <= nextFrame) {
        pending.clear();
        return;
    }
    const auto frames = static_cast<std::size_t>(blockEnd - nextFrame);
    const auto channels = static_cast<std::size_t>(format.channels);
    // Zeroed even when nothing is queued: silence is written too, which keeps the sink in step
    // with the clock.
    mix.assign(frames * channels, 0.0f);
    const auto* services = engine.FindSystem<NativeServices>();
    const float master = services ? services->MasterVolume() : 1.0f;
    for (const Stretch& stretch : pending) MixStretch(stretch, std::clamp(stretch.volume, 0.0f, 1.0f) * master);
    pending.clear();
    out.resize(mix.size());
    // Clipping waits for the full sum: 30000 + 10000 - 15000 gives 25000, while clipping after
    // each addition would give 17767.
    for (std::size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -32768.0f, 32767.0f)));
    nextFrame = blockEnd;
    sink->Write(out);
}

void AudioMixer::MixStretch(const Stretch& s, float gain) {
    if (gain <= 0) return;
    const AudioClip& clip = *s.clip;
    const double rate = format.rate;
    // Output frames whose time falls into the stretch: [startTime, startTime + (to - from)).
    const auto first = std::max(nextFrame, FirstFrameFrom(s.startTime, format.rate));
    const auto last = std::min(blockEnd, FirstFrameFrom(s.startTime + (s.to - s.from), format.rate));
    const auto clipFrames = static_cast<std::int64_t>(clip.FrameCount());
    const int inChannels = clip.channels;
    const int outChannels = format.channels;
    const auto sample = [&](std::int64_t frame, int channel) {
        return static_cast<float>(clip.samples[static_cast<std::size_t>(frame * inChannels + channel)]);
    };
    for (std::int64_t n = first; n < last; ++n) {
        const double clipTime = s.from + (static_cast<double>(n) / rate - s.startTime);
        // A 44100 Hz clip played from 0 into 48000 Hz output is at position 0.91875 for the second
        // frame: sample 0 weighs 0.08125 and sample 1 weighs 0.91875. The lower bound catches a
        // first frame that the rounding tolerance let in just before the stretch.
        const double position = std::max(0.0, clipTime * clip.frequency);
        auto index = static_cast<std::int64_t>(position);
        if (index >= clipFrames) break;
        // The clip's last frame blends with itself instead of reading past the end.
        const auto next = std::min(index + 1, clipFrames - 1);
        const auto weight = static_cast<float>(position - static_cast<double>(index));
        float* frame = &mix[static_cast<std::size_t>(n - nextFrame) * static_cast<std::size_t>(outChannels)];
        auto value = [&](int channel) {
            return (sample(index, channel) * (1 - weight) + sample(next, channel) * weight) * gain;
        };
        if (outChannels == 1 && inChannels > 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c) sum += value(c);
            frame[0] += sum / static_cast<float>(inChannels);
        } else {
            // Output channels beyond the clip's repeat its last one: stereo into four channels
            // gives 0, 1, 1, 1.
            for (int c = 0; c < outChannels; ++c) frame[c] += value(std::min(c, inChannels - 1));
        }
    }
}

}  // namespace eng
