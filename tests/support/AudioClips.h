#pragma once
// Clips for the audio tests: tones of a known frequency and level, and measures of what came back.

#include <cstdint>
#include <string>

#include "engine/audio/AudioClip.h"

namespace test {

// A sine of `hz` at `amplitude` (of full scale), the same on every channel.
eng::AudioClip Tone(double hz, int rate, int channels, double seconds, double amplitude = 0.5);
// The root mean square of channel `channel` of `clip` over frames [from, to), of full scale.
double Rms(const eng::AudioClip& clip, int channel, std::size_t from, std::size_t to);
// The frequency of the sine on `channel` by its upward zero crossings over the whole clip.
double ToneFrequency(const eng::AudioClip& clip, int channel);
// A RIFF WAVE file of `format` (1 PCM, 3 float), `bits` per sample, holding `data` as it is.
std::string WavFile(int format, int channels, int rate, int bits, const std::string& data);

}  // namespace test
