/*
 * Encodes synthetic tones or builds WAV bytes by hand, decodes them and compares the clip, the
 * warnings and the error text. Most tests take the same path: a tone goes through Encoded to a
 * byte string, Span views it, and Decode returns a result with either a clip or an error. Damage
 * that leaves usable audio must still give a clip plus a warning, while unreadable input and
 * exceeded limits must give no clip and a reason. The last decoder test swaps the byte span for a
 * reader callback, which lets it watch the size of the reads and make them fail.
 */
#include "engine/media/AudioDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/media/AudioEncoder.h"
#include "tests/support/AudioClips.h"

namespace {

// The span does not own its bytes, so the string has to outlive each use of it. A temporary passed
// straight into a Decode call lives until that full expression ends, which is long enough for the
// call.
std::span<const std::uint8_t> Span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool HasWarning(const eng::AudioDecodeResult& r, const std::string& part) {
    for (const auto& w : r.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

// Uses EXPECT because ASSERT returns without a value and does not compile in a function that
// returns a string. When encoding fails the test is marked as failed and goes on with an empty
// string.
std::string Encoded(const eng::AudioClip& clip, eng::AudioFileFormat format) {
    std::string error;
    auto bytes = eng::AudioEncoder::Encode(clip, format, {}, error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::string();
}

struct FormatCase {
    eng::AudioFileFormat format;
    const char* codec;
    bool lossless;
    double lengthSlack;  // MP3 frames pad the end
    friend void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.codec; }
};

class AudioDecoderFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioDecoderFormatTest, DecodesAToneAtItsRateLengthAndLevel) {
    const FormatCase& c = GetParam();
    const eng::AudioClip tone = test::Tone(440, 44100, 2, 1.0, 0.5);
    const std::string bytes = Encoded(tone, c.format);
    auto result = eng::AudioDecoder::Decode(Span(bytes), {});
    ASSERT_TRUE(result.clip) << result.error;
    // The message is evaluated only when the check fails, that is when there is at least one
    // warning, so front() has an element to return.
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    // Only the first three characters are compared, so for the WAV case any codec name that begins
    // with pcm is accepted.
    EXPECT_EQ(result.codec.substr(0, 3), std::string(c.codec).substr(0, 3));
    const eng::AudioClip& clip = *result.clip;
    EXPECT_EQ(clip.frequency, 44100);
    EXPECT_EQ(clip.channels, 2);
    // For the lossless formats the slack is 0, so all 44100 frames must come back, no more and no
    // fewer.
    EXPECT_NEAR(clip.Length(), 1.0, c.lengthSlack);
    if (c.lossless) {
        EXPECT_EQ(clip.samples, tone.samples);
    } else {
        // Lossy codecs do not return the original samples, so pitch and level stand in for them:
        // within 2 Hz of 440 and within 0.02 of an RMS of about 0.354.
        EXPECT_NEAR(test::ToneFrequency(clip, 1), 440, 2);
        // A sine at half of full scale has an RMS of 0.5/sqrt(2).
        EXPECT_NEAR(test::Rms(clip, 0, 4410, 39690), 0.5 / std::sqrt(2.0), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioDecoderFormatTest,
                         testing::Values(FormatCase{eng::AudioFileFormat::Wav, "pcm_s16le", true, 0},
                                         FormatCase{eng::AudioFileFormat::Flac, "flac", true, 0},
                                         FormatCase{eng::AudioFileFormat::OggVorbis, "vorbis", false, 0.005},
                                         FormatCase{eng::AudioFileFormat::Mp3, "mp3", false, 0.06}));

// Each source format is scaled to the full 16-bit range. Unsigned 8-bit is centred on 128, so 0xff
// becomes (255 - 128) * 256 = 32512 and 0x00 becomes -32768. The float 0.5 becomes 0.5 * 32768 =
// 16384. The 24-bit bytes 00 00 40 are little-endian 0x400000, which loses its low 8 bits and also
// gives 16384.
TEST(AudioDecoderTest, WavOfOtherSampleFormatsBecomes16Bit) {
    struct Case {
        const char* what;
        int format;
        int bits;
        std::string data;
        std::vector<std::int16_t> expected;
    };
    float floats[] = {0.5f, -1.0f};
    std::string floatData(reinterpret_cast<const char*>(floats), sizeof floats);
    // The explicit lengths matter: the data contains zero bytes, and a plain C string would end at
    // the first one.
    const Case cases[] = {
        {"8-bit unsigned", 1, 8, std::string("\x80\xff\x00", 3), {0, 32512, -32768}},
        {"32-bit float", 3, 32, floatData, {16384, -32768}},
        {"24-bit", 1, 24, std::string("\x00\x00\x40\x00\x00\x80", 6), {16384, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Enough frames to pass the length check: the values repeat.
        std::string data;
        // Even the cases with two samples reach 1000 frames this way, 0.125 s at 8000 Hz. Only the
        // first round of values is compared below.
        for (int i = 0; i < 500; ++i) data += c.data;
        const std::string file = test::WavFile(c.format, 1, 8000, c.bits, data);
        auto result = eng::AudioDecoder::Decode(Span(file), {});
        ASSERT_TRUE(result.clip) << result.error;
        ASSERT_GE(result.clip->samples.size(), c.expected.size());
        EXPECT_EQ(std::vector<std::int16_t>(result.clip->samples.begin(),
                                            result.clip->samples.begin() + std::ptrdiff_t(c.expected.size())),
                  c.expected);
    }
}

TEST(AudioDecoderTest, AStreamCutShortKeepsWhatDecodedWithAWarning) {
    const eng::AudioClip tone = test::Tone(440, 22050, 1, 8.0, 0.5);
    for (auto format : {eng::AudioFileFormat::OggVorbis, eng::AudioFileFormat::Flac, eng::AudioFileFormat::Wav}) {
        const std::string whole = Encoded(tone, format);
        // The first four bytes are the file's signature, such as OggS, fLaC or RIFF, and so tell
        // which format a failure belongs to.
        SCOPED_TRACE(whole.substr(0, 4));
        const std::string half = whole.substr(0, whole.size() / 2);
        auto result = eng::AudioDecoder::Decode(Span(half), {});
        ASSERT_TRUE(result.clip) << result.error;
        // This check can fail with no warnings at all, so the message must test for that before it
        // calls front().
        EXPECT_TRUE(HasWarning(result, "cut short")) << (result.warnings.empty() ? "" : result.warnings.front());
        // Half the bytes need not hold half of the 8 seconds in a compressed stream, so the bounds
        // are wide: clearly more than nothing and clearly less than the whole.
        EXPECT_GT(result.clip->Length(), 1.0);
        EXPECT_LT(result.clip->Length(), 7.0);
    }
}

TEST(AudioDecoderTest, WhatDoesNotDecodeIsAnError) {
    const std::string ogg = Encoded(test::Tone(440, 22050, 1, 1.0), eng::AudioFileFormat::OggVorbis);
    std::string garbage(4000, '\0');
    // A fixed formula keeps the bytes the same on every run, beginning 13, 151. No value exceeds
    // 250, so 0xff, the byte that starts an MPEG audio frame, does not occur.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    // The first 60 bytes are a real Ogg start, so recognising the signature alone must not count
    // as success.
    std::string oggHeaderThenGarbage = ogg.substr(0, 60) + garbage + garbage;
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "empty"},
        {"garbage", garbage, "does not read as WAV, Ogg, MP3 or FLAC"},
        {"an Ogg page then garbage", oggHeaderThenGarbage, "does not read as"},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + garbage, "does not read as WAV, Ogg, MP3 or FLAC"},
        {"a WAV without samples", test::WavFile(1, 1, 8000, 16, ""), "holds no audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = eng::AudioDecoder::Decode(Span(c.bytes), {});
        EXPECT_FALSE(result.clip);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// Each limits object changes a single field and leaves the others at their defaults, so the error
// has to come from that one. The clip breaks all four: 2 channels, 22050 Hz, 1 second, and 22050 *
// 2 * 2 = 88200 bytes of samples.
TEST(AudioDecoderTest, LimitsAreCheckedBeforeTheSamplesAreKept) {
    const std::string wav = Encoded(test::Tone(440, 22050, 2, 1.0), eng::AudioFileFormat::Wav);
    eng::AudioDecodeLimits oneChannel;
    oneChannel.maxChannels = 1;
    eng::AudioDecodeLimits halfASecond;
    halfASecond.maxSeconds = 0.5;
    eng::AudioDecodeLimits lowRate;
    lowRate.maxSampleRate = 16000;
    eng::AudioDecodeLimits fewBytes;
    fewBytes.maxEncodedBytes = 1000;
    const struct {
        const char* what;
        eng::AudioDecodeLimits limits;
        const char* error;
    } cases[] = {
        {"channels", oneChannel, "2 channels"},
        {"length", halfASecond, "longer than the limit of 0.5 s"},
        {"rate", lowRate, "22050 Hz"},
        {"bytes", fewBytes, "more than the limit of 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = eng::AudioDecoder::Decode(Span(wav), c.limits);
        EXPECT_FALSE(result.clip);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

TEST(AudioDecoderTest, ATinyClipLoadsWithAWarning) {
    const eng::AudioClip tone = test::Tone(1000, 8000, 1, 0.005);
    auto result = eng::AudioDecoder::Decode(Span(Encoded(tone, eng::AudioFileFormat::Wav)), {});
    ASSERT_TRUE(result.clip) << result.error;
    // 0.005 s at 8000 Hz is 40 frames; the clip is kept whole and its shortness is only a warning.
    EXPECT_EQ(result.clip->FrameCount(), 40u);
    EXPECT_TRUE(HasWarning(result, "shorter than 0.01 s"));
}

TEST(AudioDecoderTest, ReadsThroughTheReaderByOffset) {
    // These are WAV bytes: 3 s * 22050 frames * 2 bytes make 132300 bytes of samples, so reading
    // the file in one go would exceed the 64 KiB checked below.
    const std::string flac = Encoded(test::Tone(440, 22050, 1, 3.0), eng::AudioFileFormat::Wav);
    std::size_t largest = 0;
    bool failFrom = false;
    // The reader fills the whole span or returns false. It captures by reference, so setting
    // failFrom later changes what the same reader does in the second Decode.
    const eng::AudioDecoder::Reader read = [&](std::uint64_t at, std::span<std::uint8_t> out) {
        largest = std::max(largest, out.size());
        if (failFrom && at + out.size() > flac.size() / 2) return false;
        std::memcpy(out.data(), flac.data() + at, out.size());
        return true;
    };
    auto whole = eng::AudioDecoder::Decode(flac.size(), read, {});
    ASSERT_TRUE(whole.clip) << whole.error;
    EXPECT_LE(largest, 64u * 1024) << "read in pieces, not whole";

    failFrom = true;
    auto broken = eng::AudioDecoder::Decode(flac.size(), read, {});
    ASSERT_TRUE(broken.clip) << broken.error;
    EXPECT_TRUE(HasWarning(broken, "cannot be read on"));
    // Reads that reach past the middle fail as a whole, so at most about 1.5 s of the 3 s can
    // arrive.
    EXPECT_LT(broken.clip->Length(), 2.0);
}

TEST(AudioDecoderTest, TheEncoderIsDeterministic) {
    const eng::AudioClip tone = test::Tone(300, 22050, 1, 0.5);
    // Every Ogg page carries the stream's serial number, so equal bytes also require that number
    // to be the same in both runs.
    EXPECT_EQ(Encoded(tone, eng::AudioFileFormat::OggVorbis), Encoded(tone, eng::AudioFileFormat::OggVorbis));
}

}  // namespace
