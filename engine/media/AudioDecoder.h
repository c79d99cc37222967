#pragma once
// Audio clips decoded with FFmpeg (libavformat, libavcodec, libswresample) into interleaved 16-bit
// samples at the stream's own rate and channel count: WAV (any PCM FFmpeg reads), Ogg Vorbis,
// MP3 and FLAC. The encoded bytes are read where they lie through a reader (a bundle entry is
// read by offset, never copied whole), so only the decoded samples take memory.
//
//     auto result = eng::AudioDecoder::Decode(bytes, {});
//     if (!result.clip) return result.error;
//     for (const auto& w : result.warnings) eng::Log::Warning("[Audio] {}", w);
//
// Outside input: the container is one of the four, the codec one of theirs, the channels, rate,
// encoded size and decoded length have limits. A stream that breaks off after some audio keeps
// what decoded, with a warning; one that yields nothing is an error. Decoding runs on the calling
// thread (no codec threads), so the same bytes give the same samples on every run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace eng {

struct AudioDecodeLimits {
    std::uint64_t maxEncodedBytes = 256ull * 1024 * 1024;
    double maxSeconds = 30 * 60;
    int maxChannels = 8;
    int maxSampleRate = 192000;
};

struct AudioDecodeResult {
    std::optional<AudioClip> clip;  // none when nothing decoded
    std::string error;              // why there is no clip
    std::vector<std::string> warnings;  // a clip that was cut short, damaged or is very short
    std::string codec;                  // FFmpeg's short name: "vorbis", "mp3float", "flac", "pcm_s16le"
};

class AudioDecoder {
public:
    // A clip shorter than this still loads, with a warning: a player cannot seek within it.
    static constexpr double kMinSeconds = 0.01;

    // Copies `out.size()` bytes from `offset` of the encoded stream; false when it cannot.
    using Reader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

    // The stream of `size` bytes that `read` gives.
    static AudioDecodeResult Decode(std::uint64_t size, const Reader& read, const AudioDecodeLimits& limits);
    static AudioDecodeResult Decode(std::span<const std::uint8_t> bytes, const AudioDecodeLimits& limits);
};

}  // namespace eng
