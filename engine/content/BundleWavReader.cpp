/*
 * Turns the bytes of a RIFF WAVE file into an AudioClip of signed 16-bit samples. Read walks the
 * chunks once from front to back: the format chunk supplies channels and rate, and the first data
 * chunk after it is copied out and ends the walk. Chunks of other kinds are skipped by their
 * length. A failure returns nothing and sets error, and no state is kept between calls.
 */
#include "engine/content/BundleWavReader.h"

#include <cstring>

namespace eng {

namespace {

// Builds the value byte by byte, so neither the host's byte order nor alignment matters. The bytes
// 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

std::optional<AudioClip> BundleWavReader::Read(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file (no RIFF WAVE header)";
        return std::nullopt;
    }
    AudioClip clip;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        std::uint64_t length = U32(chunk + 4);
        std::size_t body = at + 8;
        // The loop condition keeps body within the span, so this subtraction cannot wrap, whereas
        // body + length could overflow a 32-bit size_t.
        if (length > bytes.size() - body) {
            error = "the WAV chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) + "\" reaches past the end";
            return std::nullopt;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                error = "the WAV format chunk is too short";
                return std::nullopt;
            }
            const std::uint8_t* f = bytes.data() + body;
            std::uint16_t format = U16(f);
            // An extensible chunk shorter than 40 bytes keeps the tag 0xFFFE and is refused below
            // as not PCM.
            if (format == kFormatExtensible && length >= 40) format = U16(f + 24);  // the sub-format's first two bytes
            int channels = U16(f + 2);
            std::uint32_t rate = U32(f + 4);
            int blockAlign = U16(f + 12);
            int bits = U16(f + 14);
            if (format != kFormatPcm || bits != 16) {
                error = "the WAV file is not 16-bit PCM (format " + std::to_string(format) + ", " + std::to_string(bits) +
                        " bits)";
                return std::nullopt;
            }
            if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > std::uint32_t(kMaxSampleRate) ||
                blockAlign != channels * 2) {
                error = "the WAV format chunk has impossible values (" + std::to_string(channels) + " channels, " +
                        std::to_string(rate) + " Hz)";
                return std::nullopt;
            }
            clip.channels = channels;
            clip.frequency = static_cast<int>(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the WAV data comes before its format";
                return std::nullopt;
            }
            // A stereo frame takes 4 bytes, so a length of 10 is refused and 8 gives four samples.
            // Zero passes and gives an empty clip.
            if (length % (static_cast<std::uint64_t>(clip.channels) * 2) != 0) {
                error = "the WAV data is not a whole number of frames";
                return std::nullopt;
            }
            clip.samples.resize(static_cast<std::size_t>(length / 2));
            const std::uint8_t* d = bytes.data() + body;
            for (std::size_t i = 0; i < clip.samples.size(); ++i) {
                clip.samples[i] = static_cast<std::int16_t>(U16(d + 2 * i));
            }
            return clip;
        }
        // A chunk at 12 with length 5 has its body at 20 and puts the next header at 26.
        at = body + static_cast<std::size_t>(length) + (length & 1);  // chunks are padded to even sizes
    }
    error = haveFormat ? "the WAV file has no data chunk" : "the WAV file has no format chunk";
    return std::nullopt;
}

}  // namespace eng
