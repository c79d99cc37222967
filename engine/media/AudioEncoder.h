#pragma once
// Encodes a clip of 16-bit samples into an audio file in memory with FFmpeg: Ogg Vorbis
// (libvorbis), MP3 (LAME), FLAC or WAV (16-bit PCM). The content build makes its Ogg commentaries
// with it, and the tests their clips of every format. The output is bit-exact: no encoder or
// library version in the headers, fixed stream serials, one codec thread, so the same clip gives
// the same bytes on every run.
//
//     std::string error;
//     auto ogg = eng::AudioEncoder::Encode(clip, eng::AudioFileFormat::OggVorbis, {}, error);

#include <optional>
#include <string>

#include "engine/audio/AudioClip.h"

namespace eng {

enum class AudioFileFormat { OggVorbis, Mp3, Flac, Wav };

struct AudioEncodeSettings {
    float vorbisQuality = 3;   // libvorbis' -1 (smallest) to 10
    int mp3Bitrate = 128000;   // bits a second
};

class AudioEncoder {
public:
    // The file's bytes, or none with `error` set (an empty clip, or a format the FFmpeg build
    // cannot write).
    static std::optional<std::string> Encode(const AudioClip& clip, AudioFileFormat format,
                                             const AudioEncodeSettings& settings, std::string& error);
};

}  // namespace eng
