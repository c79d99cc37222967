/*
 * Writes small videos with VideoEncoder into a scratch directory and reads them back with
 * VideoDecoder, checking frame order, times, orientation, rotation, limits and errors. The picture
 * itself carries what is checked: NumberedFrame paints a frame's number into its red channel and
 * NumberOf reads it back, which survives lossy codecs. Every file is finished by its encoder in an
 * inner scope before a decoder opens it. Next returns false both at the end and on failure, so the
 * error text has to tell the two apart.
 */
#include "engine/media/VideoDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/media/VideoEncoder.h"
#include "host/common/ScratchDir.h"

namespace {

// Frame k is one flat colour that says k, so a decoded frame shows which it is despite the codec.
eng::Image NumberedFrame(int width, int height, int k) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            // Steps of 20 let the codec shift the red by almost 10 before the number changes.
            // Frames 0 to 9 use 20 to 200; from k = 12 on the value would pass 255 and wrap.
            p[0] = static_cast<uint8_t>(20 + 20 * k);
            p[1] = static_cast<uint8_t>(y < height / 2 ? 200 : 40);  // top half light: rows come top first
            p[2] = 90;
        }
    }
    return image;
}

// The red of the frame's centre back to the frame's number.
int NumberOf(const eng::Image& image) {
    // Samples a quarter of the way down, in the middle of the light half, away from the edge where
    // a codec may blend the two. A red of 113 gives 4.65 and rounds to frame 5.
    return static_cast<int>(std::lround((image.Row(image.Height() / 4)[3 * (image.Width() / 2)] - 20) / 20.0));
}

struct CodecCase {
    const char* encoder;
    const char* file;
    friend void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.encoder << " in " << c.file; }
};

// GoogleTest builds a new fixture for each test, so each codec case has its own ScratchDir object.
class VideoDecoderCodecTest : public testing::TestWithParam<CodecCase> {
protected:
    hostcommon::ScratchDir scratch{"video-decoder-test"};
};

TEST_P(VideoDecoderCodecTest, DecodesEveryFrameInOrderAndSeeksBack) {
    const auto path = scratch / GetParam().file;
    std::string error;
    {
        eng::VideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(path, 64, 48, 10, GetParam().encoder, error)) << error;
        for (int k = 0; k < 10; ++k) ASSERT_TRUE(encoder.Write(NumberedFrame(64, 48, k), error)) << error;
        ASSERT_TRUE(encoder.Finish(error)) << error;
    }
    eng::VideoDecoder video;
    ASSERT_TRUE(video.Open(path, {}, error)) << error;
    EXPECT_EQ(video.Info().width, 64);
    EXPECT_EQ(video.Info().height, 48);
    EXPECT_DOUBLE_EQ(video.Info().fps, 10);
    // This comparison works because FFmpeg uses the same name for encoder and codec in the cases
    // listed below, mpeg4 and ffv1.
    EXPECT_EQ(video.Info().codec, GetParam().encoder);

    eng::VideoFrame frame;
    int count = 0;
    while (video.Next(frame, error)) {
        EXPECT_EQ(frame.index, count) << "frame " << count;
        EXPECT_DOUBLE_EQ(frame.time, count / 10.0);
        EXPECT_EQ(NumberOf(frame.image), count);
        // Row 2 was painted with green 200 and row 45 with green 40, so a picture turned upside
        // down would fail both checks.
        EXPECT_GT(frame.image.Row(2)[1], 150) << "the top row comes first";
        EXPECT_LT(frame.image.Row(45)[1], 90);
        ++count;
    }
    // An empty error after the loop shows that Next stopped at the end of the video and not on a
    // failure.
    EXPECT_EQ(error, "");
    EXPECT_EQ(count, 10);

    // The decoder has run to its end here, so the seek must also make it deliver frames again.
    ASSERT_TRUE(video.SeekTo(0, error)) << error;
    ASSERT_TRUE(video.Next(frame, error)) << error;
    EXPECT_EQ(frame.index, 0);
    EXPECT_EQ(NumberOf(frame.image), 0);

    // A limit on the frames ends the video early; a limit on the size refuses it.
    ASSERT_TRUE(video.Open(path, {.maxFrames = 4}, error)) << error;
    count = 0;
    while (video.Next(frame, error)) ++count;
    // The file still holds ten frames; the limit makes the end come after four. The decoder was
    // reopened without being closed first, and its count starts afresh.
    EXPECT_EQ(count, 4);
    // Only the width limit is set, and the 4096 in the message is the default for the height.
    EXPECT_FALSE(video.Open(path, {.maxWidth = 32}, error));
    EXPECT_NE(error.find("64x48, larger than the limit of 32x4096"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecoderCodecTest,
                         testing::Values(CodecCase{"mpeg4", "walk.avi"}, CodecCase{"ffv1", "walk.mkv"},
                                         CodecCase{"mpeg4", "walk.mp4"}));

// The marker covers a quarter of the width and height, so a point given in eighths falls within it
// in each case. At 90 degrees the 48x64 picture is sampled at x = 7 * 48 / 8 = 42, y = 0, inside
// the marker's new range of 36 to 47.
struct RotationCase {
    int degrees;
    int width, height;     // as shown
    int markerX, markerY;  // where the top-left marker of the filmed frame ends up, in eighths
    friend void PrintTo(const RotationCase& c, std::ostream* out) { *out << c.degrees << " degrees"; }
};

class VideoDecoderRotationTest : public testing::TestWithParam<RotationCase> {};

// A phone films upright and marks the video to be shown turned: the frames come out turned.
TEST_P(VideoDecoderRotationTest, FramesComeOutAsTheFileSaysToShowThem) {
    const RotationCase& c = GetParam();
    hostcommon::ScratchDir scratch("video-decoder-test");
    eng::Image filmed(64, 48, eng::PixelFormat::Rgb24);
    std::fill(filmed.Pixels().begin(), filmed.Pixels().end(), 128);
    // Paints a red 16x12 block in the top-left corner of the grey frame, so the corner where it
    // turns up reveals the rotation.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            filmed.Row(y)[3 * x] = 250, filmed.Row(y)[3 * x + 1] = 10, filmed.Row(y)[3 * x + 2] = 10;
    std::string error;
    const auto path = scratch / "phone.mp4";
    {
        eng::VideoEncoder encoder;
        // The last argument stores the rotation in the file; the picture handed to Write stays
        // unturned.
        ASSERT_TRUE(encoder.Open(path, 64, 48, 10, "mpeg4", error, c.degrees)) << error;
        ASSERT_TRUE(encoder.Write(filmed, error)) << error;
        ASSERT_TRUE(encoder.Finish(error)) << error;
    }
    eng::VideoDecoder video;
    ASSERT_TRUE(video.Open(path, {}, error)) << error;
    EXPECT_EQ(video.Info().rotation, c.degrees);
    EXPECT_EQ(video.Info().width, c.width);
    EXPECT_EQ(video.Info().height, c.height);
    eng::VideoFrame frame;
    ASSERT_TRUE(video.Next(frame, error)) << error;
    // These must be ASSERTs: the pixel addresses below are computed from the expected size and
    // would lie outside a smaller image.
    ASSERT_EQ(frame.image.Width(), c.width);
    ASSERT_EQ(frame.image.Height(), c.height);
    const uint8_t* marker = frame.image.Row(c.markerY * c.height / 8) + 3 * (c.markerX * c.width / 8);
    EXPECT_GT(marker[0], 200) << "the marker's corner";
    EXPECT_LT(marker[1], 60);
    // The centre lies outside the marker at every rotation, so it must keep the grey of 128 within
    // the codec's error.
    const uint8_t* centre = frame.image.Row(c.height / 2) + 3 * (c.width / 2);
    EXPECT_NEAR(centre[0], 128, 10);
}

INSTANTIATE_TEST_SUITE_P(Turns, VideoDecoderRotationTest,
                         testing::Values(RotationCase{0, 64, 48, 0, 0}, RotationCase{90, 48, 64, 7, 0},
                                         RotationCase{180, 64, 48, 7, 7}, RotationCase{270, 48, 64, 0, 7}));

// Each failure must return false and leave a reason in error: a missing file, text under a video
// name, a truncated video, a decoder without a file and an unknown encoder.
TEST(VideoDecoderTest, WhatIsNoVideoGivesAClearError) {
    hostcommon::ScratchDir scratch("video-decoder-test");
    std::string error;
    eng::VideoDecoder video;
    EXPECT_FALSE(video.Open(scratch / "absent.mp4", {}, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    EXPECT_FALSE(video.Open(scratch.Write("notes.mp4", std::string(4000, 'x') + " not a film"), {}, error));
    EXPECT_NE(error.find("is no video FFmpeg can read"), std::string::npos) << error;
    EXPECT_FALSE(video.IsOpen());

    // A video whose every byte after the first few kilobytes is gone: it opens or not, but never
    // yields frames that are not there, and never crashes.
    const auto path = scratch / "cut.avi";
    {
        eng::VideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(path, 64, 48, 10, "mpeg4", error)) << error;
        for (int k = 0; k < 10; ++k) ASSERT_TRUE(encoder.Write(NumberedFrame(64, 48, k), error)) << error;
        ASSERT_TRUE(encoder.Finish(error)) << error;
    }
    // The encoder is finished and gone by now, so nothing more is written to the file after it is
    // cut to 600 bytes.
    std::filesystem::resize_file(path, 600);
    if (video.Open(path, {}, error)) {
        eng::VideoFrame cutFrame;
        int count = 0;
        while (video.Next(cutFrame, error)) ++count;
        EXPECT_LT(count, 10);
    } else {
        EXPECT_NE(error, "");
    }

    // A fresh decoder is needed because the truncated file may have left the first one open.
    eng::VideoDecoder closed;
    eng::VideoFrame frame;
    EXPECT_FALSE(closed.Next(frame, error));
    EXPECT_EQ(error, "no video is open");
    eng::VideoEncoder encoder;
    EXPECT_FALSE(encoder.Open(scratch / "x.mkv", 64, 48, 10, "no-such-codec", error));
    EXPECT_EQ(error, "FFmpeg has no encoder \"no-such-codec\"");
}

}  // namespace
