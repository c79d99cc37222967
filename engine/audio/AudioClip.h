#pragma once
// Decoded audio: interleaved 16-bit samples with their rate and channel count. Playback on the
// desktop is a virtual playhead, so a clip's length is what matters to the app.

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct AudioClip {
    std::string name;
    int frequency = 44100;  // samples a second per channel
    int channels = 1;
    std::vector<std::int16_t> samples;  // interleaved

    std::size_t FrameCount() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double Length() const { return frequency > 0 ? static_cast<double>(FrameCount()) / frequency : 0; }
};

}  // namespace eng
