// Decoding a 3-minute Ogg Vorbis commentary (44.1 kHz stereo, quality 3) out of a bundle, where it
// lies, into 16-bit samples: the path an AudioClip asset takes when the content system loads it.
// Target: under 1 % of the clip's duration (1.8 s); the counters give the time as a share of it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/content/BundleArchive.h"
#include "engine/content/BundleAssetDecoder.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/media/AudioEncoder.h"
#include "host/common/ScratchDir.h"

namespace {

constexpr double kSeconds = 180;
constexpr int kRate = 44100;

// Something with the spread of speech or music rather than a pure tone, which Vorbis would make
// trivially small: a sweep over two octaves, a second voice and a little noise, the same on
// every run.
eng::AudioClip Commentary() {
    eng::AudioClip clip;
    clip.frequency = kRate;
    clip.channels = 2;
    const auto frames = static_cast<std::size_t>(kSeconds * kRate);
    clip.samples.resize(frames * 2);
    std::uint32_t noise = 12345;
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * std::numbers::pi * (220 + 220 * (0.5 + 0.5 * std::sin(t * 0.7))) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.05;
        const double v = 0.4 * std::sin(phase) + 0.15 * std::sin(3.1 * phase + t) + n;
        clip.samples[2 * i] = static_cast<std::int16_t>(v * 32767);
        clip.samples[2 * i + 1] = static_cast<std::int16_t>((0.8 * v + n) * 32767);
    }
    return clip;
}

void BM_OggCommentaryFromBundle(benchmark::State& state) {
    eng::Log::ClearSinks();
    hostcommon::ScratchDir dir("bench-audio-decode");
    std::string error;
    auto ogg = eng::AudioEncoder::Encode(Commentary(), eng::AudioFileFormat::OggVorbis, {}, error);
    eng::BundleWriter writer;
    if (!ogg || !writer.Begin(dir / "audio.bundle", error) || !writer.AddBytes("audio/long.ogg", *ogg, error) ||
        !writer.Finish(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::shared_ptr<const eng::BundleArchive> archive = eng::BundleArchive::Open(dir / "audio.bundle", error);
    if (!archive) {
        state.SkipWithError(error.c_str());
        return;
    }
    double length = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto asset = eng::BundleAssetDecoder::Decode(archive, "Long ENG", "audio/long.ogg", "AudioClip", {}, error);
        if (!asset || !asset->As<eng::AudioClip>()) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        length = asset->As<eng::AudioClip>()->Length();
        benchmark::DoNotOptimize(asset);
    }
    state.counters["clip_s"] = length;
    state.counters["ogg_kB"] = static_cast<double>(ogg->size()) / 1024;
    // The share of the clip's duration that decoding one clip takes, in percent (target: below 1).
    const double perClip = seconds / static_cast<double>(state.iterations());
    state.counters["decode_ms"] = perClip * 1000;
    state.counters["percent_of_duration"] = 100 * perClip / length;
    state.counters["within_target"] = perClip < length / 100 ? 1 : 0;
}
BENCHMARK(BM_OggCommentaryFromBundle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
