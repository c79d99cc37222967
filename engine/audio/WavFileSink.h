#pragma once
// A mixer output that becomes a WAV file (16-bit PCM): the samples stream into "<file>.part",
// which Finish completes (the header's sizes) and renames to the file, so the file appears only
// whole. A sink destroyed without Finish deletes its part file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/audio/AudioSink.h"

namespace eng {

class WavFileSink final : public AudioSink {
public:
    // At most what a WAV file's 32-bit sizes can say.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    WavFileSink(std::filesystem::path file, AudioFormat format);
    ~WavFileSink() override;
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    // False with `error` when the part file cannot be made.
    bool Open(std::string& error);
    const AudioFormat& Format() const { return format; }
    void Write(std::span<const std::int16_t> interleaved) override;
    std::uint64_t FramesWritten() const { return dataBytes / (2 * static_cast<std::uint64_t>(format.channels)); }
    // Completes the file; false with `error` when a write failed on the way or the rename fails.
    bool Finish(std::string& error);

private:
    std::filesystem::path file;
    std::filesystem::path part;
    AudioFormat format;
    std::FILE* out = nullptr;
    std::uint64_t dataBytes = 0;
    std::string failure;  // the first write error
};

}  // namespace eng
