/*
 * Hands WAV files built in memory to BundleWavReader::Read and checks the clip or the error text
 * that comes back. Wav starts with good values, and a test changes one field before calling Bytes,
 * or cuts and patches the finished bytes, so that each bad file has a single fault. Span only
 * views a string, which must therefore outlive the call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/content/BundleWavReader.h"

namespace {

void Put16(std::string& s, unsigned v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
// Low half first keeps the number little-endian: 22050 (0x5622) becomes 22 56 00 00.
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

struct Wav {
    unsigned format = 1;
    unsigned channels = 2;
    std::uint32_t rate = 22050;
    unsigned bits = 16;
    // The explicit length is needed, as the bytes contain zeros that would end a C string.
    std::string data = std::string("\x01\x00\xff\xff\x00\x80\xff\x7f", 8);  // frames (1,-1), (-32768,32767)
    bool extraChunk = true;

    std::string Bytes() const {
        std::string body = "WAVE";
        if (extraChunk) {  // an odd-sized chunk before the format, padded to even
            body += "LIST";
            // The length says 3 but four bytes follow: RIFF pads odd chunks, and the padding is
            // not counted. A reader that trusts the length alone would look for "fmt " one byte
            // early.
            Put32(body, 3);
            body += std::string("abc\0", 4);
        }
        body += "fmt ";
        Put32(body, 16);
        Put16(body, format);
        Put16(body, channels);
        Put32(body, rate);
        Put32(body, rate * channels * 2);
        Put16(body, channels * 2);
        Put16(body, bits);
        body += "data";
        Put32(body, static_cast<std::uint32_t>(data.size()));
        body += data;
        std::string out = "RIFF";
        Put32(out, static_cast<std::uint32_t>(body.size()));
        return out + body;
    }
};

std::span<const std::uint8_t> Span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(BundleWavReaderTest, ReadsPcm16) {
    std::string bytes = Wav{}.Bytes();
    std::string error;
    auto clip = eng::BundleWavReader::Read(Span(bytes), error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->frequency, 22050);
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{1, -1, -32768, 32767}));
    EXPECT_EQ(clip->FrameCount(), 2u);
}

TEST(BundleWavReaderTest, RefusesWhatItCannotPlay) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    Wav eightBit;
    eightBit.bits = 8;
    Wav floats;
    floats.format = 3;
    Wav noChannels;
    noChannels.channels = 0;
    Wav halfFrame;
    // A stereo frame takes 4 bytes, and this data is shorter than that.
    halfFrame.data = "\x01\x00";
    std::string good = Wav{}.Bytes();
    std::string longData = good;
    // The file ends with the 4-byte length and 8 bytes of samples, so this is the length's lowest
    // byte: 8 becomes 127.
    longData[good.size() - 12] = '\x7f';  // the data chunk's length now reaches past the end
    // The "no data" case drops the last 16 bytes: the chunk's name, its length and its 8 bytes of
    // samples. What is left ends cleanly after the format chunk.
    const Case cases[] = {
        {"not RIFF", "RIFX" + good.substr(4), "not a WAV file"},
        {"too short", "RIFF", "not a WAV file"},
        {"8-bit", eightBit.Bytes(), "not 16-bit PCM"},
        {"float", floats.Bytes(), "not 16-bit PCM"},
        {"no channels", noChannels.Bytes(), "impossible values"},
        {"half a frame", halfFrame.Bytes(), "whole number of frames"},
        {"data past the end", longData, "reaches past the end"},
        {"no data", good.substr(0, good.size() - 16), "no data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(eng::BundleWavReader::Read(Span(c.bytes), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
