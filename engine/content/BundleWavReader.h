#pragma once
// WAV files of 16-bit PCM (RIFF "WAVE" with a "fmt " chunk of format 1, or the extensible format
// with the PCM sub-format) into an AudioClip. Any other encoding, a chunk that reaches past the
// end, or a size past the limit is refused with an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/content/BundleAsset.h"

namespace eng {

class BundleWavReader {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxSampleRate = 384000;

    static std::optional<AudioClip> Read(std::span<const std::uint8_t> bytes, std::string& error);
};

}  // namespace eng
