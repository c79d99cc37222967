/*
 * Makes 16-bit sine clips and WAV bytes from given numbers, and measures the level and pitch of
 * clips that come back. Samples are interleaved: channel c of frame i sits at i * channels + c, a
 * layout that Tone and both measures share. No function keeps state between calls.
 */
#include "tests/support/AudioClips.h"

#include <cmath>
#include <numbers>

namespace test {

eng::AudioClip Tone(double hz, int rate, int channels, double seconds, double amplitude) {
    eng::AudioClip clip;
    clip.name = "tone";
    clip.frequency = rate;
    clip.channels = channels;
    // Rounded, not cut: 0.29 * 100 comes out just below 29 in doubles, and truncation would lose a
    // frame.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    clip.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            clip.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(v));
    }
    return clip;
}

double Rms(const eng::AudioClip& clip, int channel, std::size_t from, std::size_t to) {
    // A range past the end is cut to the clip, and an empty one gives 0 instead of a division by
    // zero.
    if (to > clip.FrameCount()) to = clip.FrameCount();
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = clip.samples[i * static_cast<std::size_t>(clip.channels) + static_cast<std::size_t>(channel)] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// n crossings span n - 1 periods. A 1000 Hz tone of one second at rate 8000 crosses upward at
// frames 8, 16 and so on to 7992, 999 times, so the result is 998 * 8000 / 7984 = 1000. Fewer than
// two crossings give 0.
double ToneFrequency(const eng::AudioClip& clip, int channel) {
    const auto at = [&](std::size_t i) {
        return clip.samples[i * static_cast<std::size_t>(clip.channels) + static_cast<std::size_t>(channel)];
    };
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 1; i < clip.FrameCount(); ++i) {
        if (at(i - 1) < 0 && at(i) >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return static_cast<double>(crossings - 1) * clip.frequency / static_cast<double>(last - first);
}

std::string WavFile(int format, int channels, int rate, int bits, const std::string& data) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; };
    const int block = channels * bits / 8;
    std::string fmt = "fmt " + u32(16) + u16(static_cast<std::uint16_t>(format)) +
                      u16(static_cast<std::uint16_t>(channels)) + u32(static_cast<std::uint32_t>(rate)) +
                      u32(static_cast<std::uint32_t>(rate * block)) + u16(static_cast<std::uint16_t>(block)) +
                      u16(static_cast<std::uint16_t>(bits));
    // The RIFF size counts what follows it, "WAVE" included: 36 bytes plus the data.
    std::string body = "WAVE" + fmt + "data" + u32(static_cast<std::uint32_t>(data.size())) + data;
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace test
