#pragma once
// Where the mixer's output goes: blocks of interleaved 16-bit frames in the mixer's format, in
// order, covering the engine's unscaled time without gaps.

#include <cstdint>
#include <span>

namespace eng {

struct AudioFormat {
    int rate = 48000;
    int channels = 2;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void Write(std::span<const std::int16_t> interleaved) = 0;
};

}  // namespace eng
