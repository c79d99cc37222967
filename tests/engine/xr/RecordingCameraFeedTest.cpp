/*
 * Checks a camera feed that replays recordings, which the tests make themselves: folders of PNG
 * and JPEG photos, encoded videos and CSV files of poses, all written into the fixture's scratch
 * folder. Every generated frame carries its number in its red channel, so a test can tell from
 * decoded pixels which frame came back. A test writes its files, opens the feed and then asks for
 * frames by time. Failures come back as an empty result with a text in the `error` string; an
 * empty result with an empty text is the end of the recording.
 */
#include "engine/xr/RecordingCameraFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/LogCapture.h"
#include "engine/image/ImageCodec.h"
#include "engine/media/VideoEncoder.h"
#include "host/common/ScratchDir.h"

namespace {

// The size of the photos, of the videos and of the intrinsics given with them. Some expected error
// texts spell it out as 64x48, so they change along with it.
constexpr int kWidth = 64, kHeight = 48;

// Frame k is flat, its red saying k (despite a lossy codec), its top half lighter than its bottom.
eng::Image NumberedFrame(int k, int width = kWidth, int height = kHeight) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            // Steps of 20 leave room for codec noise between neighbours. k may be 0 to 11: frame
            // 11 has red 240, while 12 would give 260 and wrap to 4 in the byte.
            p[0] = static_cast<uint8_t>(20 + 20 * k);
            // The two greens lie on either side of 150, the bound a test uses on a row near the
            // top to see that the image is not upside down.
            p[1] = static_cast<uint8_t>(y < height / 2 ? 200 : 40);
            p[2] = 90;
        }
    }
    return image;
}

// Reads the red of one pixel a quarter down and halfway across, well away from the edge between
// the halves, and undoes 20 + 20k. Rounding absorbs an error of less than 10: a decoded 87 gives
// 3.35 and so frame 3.
int NumberOf(const eng::Image& image) {
    return static_cast<int>(std::lround((image.Row(image.Height() / 4)[3 * (image.Width() / 2)] - 20) / 20.0));
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are handed over
    // before a caller opens the file. Binary mode keeps bytes that look like line ends unchanged.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes the recordings for the tests below. The helpers return paths inside the scratch folder of
// the running test; GoogleTest builds a new fixture object for each test.
class RecordingCameraFeedTest : public testing::Test {
protected:
    hostcommon::ScratchDir scratch{"recording-feed-test"};

    // Photos 0..count-1 named so that only a sort by name puts them in order, written out of order.
    std::filesystem::path PhotoFolder(int count) {
        const auto folder = scratch / "photos";
        std::filesystem::create_directories(folder);
        for (int k = count - 1; k >= 0; --k) {
            // Even numbers become PNG and odd ones JPEG, so one recording mixes both formats, and
            // a sort that put the file type first would give 0, 2, 4, 1, 3.
            const auto name = folder / fmt::format("img_{:03}.{}", k, k % 2 ? "jpg" : "png");
            WriteBytes(name, k % 2 ? eng::ImageCodec::EncodeJpeg(NumberedFrame(k), 95)
                                   : eng::ImageCodec::EncodePng(NumberedFrame(k)));
        }
        // A file that is no photo lies among them; the expected frame counts leave it out.
        scratch.Write("photos/readme.txt", "not a frame");
        return folder;
    }

    // Encodes numbered frames at 10 per second, so frame k starts at k / 10 s. The checks are
    // EXPECT and not ASSERT because GoogleTest's fatal assertions need a function that returns
    // void. At most 12 frames, or the red that numbers them wraps.
    std::filesystem::path Video(const std::string& name, int frames) {
        const auto path = scratch / name;
        eng::VideoEncoder encoder;
        std::string error;
        EXPECT_TRUE(encoder.Open(path, kWidth, kHeight, 10, "mpeg4", error)) << error;
        for (int k = 0; k < frames; ++k) EXPECT_TRUE(encoder.Write(NumberedFrame(k), error)) << error;
        // The file has to be finished before its path is handed out, since the callers open it at
        // once.
        EXPECT_TRUE(encoder.Finish(error)) << error;
        return path;
    }
};

TEST_F(RecordingCameraFeedTest, PhotosComeInTheOrderOfTheirNamesAtTheGivenRate) {
    // At 2 photos a second each one lasts 0.5 s and five last 2.5 s. Only the vertical field of
    // view is given; the width and height of the intrinsics come from the photos.
    eng::RecordingOptions options{.source = PhotoFolder(5), .fps = 2, .fovY = 50};
    std::string error;
    auto feed = eng::RecordingCameraFeed::Open(options, error);
    ASSERT_TRUE(feed) << error;
    EXPECT_FALSE(feed->IsVideo());
    EXPECT_EQ(feed->FrameCount(), 5u);
    EXPECT_DOUBLE_EQ(feed->Duration(), 2.5);
    EXPECT_EQ(feed->Intrinsics().width, kWidth);
    EXPECT_NEAR(feed->Intrinsics().VerticalFovDegrees(), 50, 1e-3);
    for (int k = 0; k < 5; ++k) {
        // Asks 0.2 s into each photo's half second: for k = 3 that is 1.7 s, which must give index
        // 3 and its start time 1.5, not the time asked for.
        auto frame = feed->FrameAt(k * 0.5 + 0.2, error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->index, static_cast<std::uint64_t>(k));
        EXPECT_DOUBLE_EQ(frame->time, k * 0.5);
        EXPECT_EQ(NumberOf(*frame->image), k);
        EXPECT_GT(frame->image->Row(1)[1], 150) << "the top row comes first";
        EXPECT_TRUE(frame->pose == eng::Pose::Identity()) << "no pose file: the camera stays at the origin";
    }
    // The end is exclusive: 2.5 s would be the start of a sixth photo.
    EXPECT_FALSE(feed->FrameAt(2.5, error));
    EXPECT_EQ(error, "") << "the end of the photos is no error";
}

// Two kinds of bad photo sit between good ones: one that does not decode and one of the wrong
// size. Opening must still succeed, and each fault must show up when its own frame is asked for.
TEST_F(RecordingCameraFeedTest, AnUnreadablePhotoIsAnErrorForItsFrameAndTheFeedGoesOn) {
    const auto folder = PhotoFolder(4);
    scratch.Write("photos/img_001.jpg", "damaged");  // replaces frame 1
    // This one decodes well, but at 32x32 it differs from the first photo, whose size the
    // recording has.
    WriteBytes(folder / "img_002.png", eng::ImageCodec::EncodePng(NumberedFrame(2, 32, 32)));
    std::string error;
    auto feed = eng::RecordingCameraFeed::Open({.source = folder, .fps = 10}, error);
    ASSERT_TRUE(feed) << error;
    ASSERT_TRUE(feed->FrameAt(0, error)) << error;
    EXPECT_FALSE(feed->FrameAt(0.1, error));
    // Just the start is compared, as the rest of the text is the reason why the image did not
    // decode.
    EXPECT_TRUE(error.starts_with("frame 1 (img_001.jpg): ")) << error;
    EXPECT_FALSE(feed->FrameAt(0.2, error));
    EXPECT_EQ(error, "frame 2 (img_002.png) is 32x32, the recording's frames are 64x48");
    auto last = feed->FrameAt(0.3, error);
    ASSERT_TRUE(last) << error;
    EXPECT_EQ(NumberOf(*last->image), 3);

    // With the file gone, a second request for the same time can succeed only from the frame the
    // feed still holds.
    std::filesystem::remove(folder / "img_003.jpg");
    auto again = feed->FrameAt(0.3, error);
    EXPECT_TRUE(again) << "the frame asked again is the one already read";
}

// One row of a pose file and the reason expected for refusing it, without the frame and line
// prefix that the test adds.
struct PoseRowCase {
    const char* row;
    const char* error;  // nullptr: the row is good
    // GoogleTest finds this by argument-dependent lookup and prints the row itself in the name of
    // a failing case.
    friend void PrintTo(const PoseRowCase& c, std::ostream* out) { *out << c.row; }
};

class RecordingPoseRowTest : public RecordingCameraFeedTest, public testing::WithParamInterface<PoseRowCase> {};

// The pose file has a header, a comment, frame 0's row, the row under test for frame 1 (on line 4)
// and no rows for frames 2..4: frame 1 fails or not by its row, the last good row holds after it.
TEST_P(RecordingPoseRowTest, ABadRowIsAnErrorForItsFrameWithItsLineNumber) {
    const auto poses = scratch.Write(
        "poses.csv", fmt::format("t,px,py,pz,qx,qy,qz,qw\n# walk\n0,0,1.5,0,0,0,0,1\n{}\n", GetParam().row));
    std::string error;
    // Installed before Open, because the warning about the missing rows is logged there.
    auto capture = eng::LogCapture::Install();
    auto feed = eng::RecordingCameraFeed::Open({.source = PhotoFolder(5), .fps = 1, .poses = poses}, error);
    ASSERT_TRUE(feed) << error;
    // The text is the same for good and bad rows: a row that cannot be used still counts as one of
    // the 2 poses, so it keeps its place and does not shift the rows after it to other frames.
    EXPECT_EQ(capture->Texts(eng::LogLevel::Warning),
              std::vector<std::string>{
                  "[Recording] poses.csv has 2 poses for 5 frames: the last pose holds from frame 2 on"});

    auto first = feed->FrameAt(0, error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(first->pose.position == eng::Vector3(0, 1.5f, 0));
    // At 1 frame a second the time 1 is the start of frame 1, the frame of the row under test.
    auto second = feed->FrameAt(1, error);
    if (GetParam().error) {
        EXPECT_FALSE(second);
        EXPECT_EQ(error, std::string("frame 1 has no pose: poses.csv line 4: ") + GetParam().error);
    } else {
        ASSERT_TRUE(second) << error;
        EXPECT_TRUE(second->pose.position == eng::Vector3(1, 1.5f, 0.5f));
        // Both good rows have equal y and w, which is a turn of 90 degrees about y. The tolerance
        // is there because the rows give the numbers rounded.
        EXPECT_LT(eng::Quaternion::Angle(second->pose.rotation, eng::Quaternion::Euler(0, 90, 0)), 0.05f);
        auto later = feed->FrameAt(4, error);
        ASSERT_TRUE(later) << error;
        EXPECT_TRUE(later->pose == second->pose) << "the last pose holds";
    }
    // Asking for frames beyond the rows must not log the warning again.
    EXPECT_EQ(capture->Texts(eng::LogLevel::Warning).size(), 1u) << "one warning for the missing rows";
}

// The first row also shows that blanks after the commas are accepted. The length of a quaternion
// decides between repair and refusal: 0.71 twice gives about 1.004 and is scaled to 1, while 2 and
// 0 are errors. An empty field is an error as well, not a zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingPoseRowTest,
    testing::Values(PoseRowCase{"1, 1, 1.5, 0.5, 0, 0.7071068, 0, 0.7071068", nullptr},
                    PoseRowCase{"1,1,1.5,0.5,0,0.71,0,0.71", nullptr},  // 0.4% long: normalised
                    PoseRowCase{"1,1,1.5,0.5,0,0,0,2", "the quaternion is not of unit length (2)"},
                    PoseRowCase{"1,1,1.5,0.5,0,0,0,0", "the quaternion is not of unit length (0)"},
                    PoseRowCase{"1,nan,1.5,0.5,0,0,0,1", "px is not a finite number"},
                    PoseRowCase{"1,1,1.5,0.5,0,0,inf,1", "qz is not a finite number"},
                    PoseRowCase{"1,1,1.5,0.5,0,0,0", "7 values instead of 8 (t,px,py,pz,qx,qy,qz,qw)"},
                    PoseRowCase{"1,1,1.5,0.5,0,0,0,1,9", "more than 8 values (t,px,py,pz,qx,qy,qz,qw)"},
                    PoseRowCase{"1,1,up,0.5,0,0,0,1", "py is not a number"},
                    PoseRowCase{"1,1,,0.5,0,0,0,1", "py is not a number"}));

TEST_F(RecordingCameraFeedTest, AVideoPlaysForwardStepsBackAndEnds) {
    // No header this time: the first line is already the pose of frame 0. Three rows put the
    // camera at x = 0, 0.1 and 0.2.
    const auto poses = scratch.Write("walk.csv", "0,0,0,0,0,0,0,1\n0.1,0.1,0,0,0,0,0,1\n0.2,0.2,0,0,0,0,0,1\n");
    eng::RecordingOptions options{.source = Video("walk.avi", 12), .poses = poses};
    // Full intrinsics in place of a field of view; their width and height have to match the
    // video's frames.
    options.intrinsics = eng::CameraIntrinsics{kWidth, kHeight, 60, 60, 32, 24};
    std::string error;
    auto capture = eng::LogCapture::Install();
    auto feed = eng::RecordingCameraFeed::Open(options, error);
    ASSERT_TRUE(feed) << error;
    EXPECT_TRUE(feed->IsVideo());
    EXPECT_DOUBLE_EQ(feed->Fps(), 10);
    EXPECT_NEAR(feed->Duration(), 1.2, 1e-6);
    EXPECT_FLOAT_EQ(feed->Intrinsics().fx, 60);
    EXPECT_EQ(capture->Texts(eng::LogLevel::Warning).size(), 1u) << "12 frames, 3 poses";

    // The times go forward, with a repeat inside frame 0 (0.05), jumps over several frames (0.1 to
    // 0.35 is frame 1 to 3) and the last frame (1.15 is frame 11 of 0 to 11).
    for (double t : {0.0, 0.05, 0.1, 0.35, 0.7, 1.15}) {
        auto frame = feed->FrameAt(t, error);
        ASSERT_TRUE(frame) << "t = " << t << ": " << error;
        // The small addition keeps a product that rounding left just below a whole number from
        // falling to the frame before.
        const int k = static_cast<int>(std::floor(t * 10 + 1e-6));
        EXPECT_EQ(frame->index, static_cast<std::uint64_t>(k));
        EXPECT_EQ(NumberOf(*frame->image), k) << "t = " << t;
        // Frame 2 has the last row, so later frames stay at x = 0.2.
        EXPECT_TRUE(frame->pose.position == eng::Vector3(std::min(k, 2) * 0.1f, 0, 0)) << "t = " << t;
    }
    // The request before was for frame 11, so this goes back seven frames. Frame 4 was not among
    // the times asked for, so it cannot be an answer given before.
    auto back = feed->FrameAt(0.4, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(NumberOf(*back->image), 4) << "a step back seeks";
    // 12 frames at 10 a second end at 1.2 s, and as with photos the end leaves the error text
    // empty.
    EXPECT_FALSE(feed->FrameAt(1.2, error));
    EXPECT_EQ(error, "");
}

TEST_F(RecordingCameraFeedTest, WhatIsNoRecordingIsRefusedWithAReason) {
    std::string error;
    struct Case {
        eng::RecordingOptions options;
        const char* part;
    };
    // A good folder shared by several cases, so that each of them fails by the one option it gets
    // wrong or lacks.
    const auto photos = PhotoFolder(2);
    std::filesystem::create_directories(scratch / "empty");
    // The files are written while this array is initialised, so they exist before the loop opens
    // them. Options a case does not name keep their defaults. notes.mp4 has the name of a video
    // but holds 5000 letters, so its content must be what is judged. The last two cases use
    // readable videos of 64x48 that clash with intrinsics for 640x480 and with a maximum width of
    // 16.
    const Case cases[] = {
        {{.source = scratch / "nothing-here"}, "neither a folder of photos nor a video file"},
        {{.source = scratch.Write("notes.mp4", std::string(5000, 'n'))}, "is no video FFmpeg can read"},
        {{.source = scratch / "empty", .fps = 10}, "holds no photos"},
        {{.source = photos}, "a folder of photos needs a frame rate"},
        {{.source = photos, .fps = 10, .poses = scratch / "absent.csv"}, "cannot read the pose file"},
        {{.source = photos, .fps = 10, .poses = scratch.Write("blank.csv", "# nothing\n")}, "has no rows"},
        {{.source = Video("small.avi", 3), .intrinsics = eng::CameraIntrinsics::FromVerticalFov(640, 480, 60)},
         "the video's frames are 64x48, the intrinsics are for 640x480"},
        {{.source = Video("tiny.avi", 3), .videoLimits = {.maxWidth = 16}}, "larger than the limit"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(eng::RecordingCameraFeed::Open(c.options, error)) << c.part;
        // The error string is shared by all cases; a text left from the case before would not hold
        // this case's part, so each Open has to set its own.
        EXPECT_NE(error.find(c.part), std::string::npos) << error;
    }
}

TEST_F(RecordingCameraFeedTest, AVisitsRecordingObjectNamesItsFilesRelativeToItsFolder) {
    // The returned path is not needed: the JSON below names the folder as "photos", relative to
    // the scratch folder passed as the base.
    PhotoFolder(3);
    scratch.Write("poses.csv", "0,0,0,0,0,0,0,1\n");
    const auto value = nlohmann::json::parse(R"({"source": "photos", "fps": 4, "poses": "poses.csv",
        "intrinsics": {"resolution": [64, 48], "fx": 50, "fy": 50, "cx": 31.5, "cy": 23.5}, "maxFrames": 2})");
    std::string error;
    // FromJson goes on to look into the folder, so the limit on the number of photos already
    // applies here: three against maxFrames 2.
    auto feed = eng::RecordingCameraFeed::FromJson(value, scratch.path(), error);
    ASSERT_FALSE(feed) << "three photos, at most two frames";
    EXPECT_NE(error.find("holds 3 photos, more than 2"), std::string::npos) << error;
    auto options = eng::RecordingCameraFeed::OptionsFromJson(value, scratch.path(), error);
    ASSERT_TRUE(options) << error;
    // The parsed options can still be changed before opening. The maxFrames of the JSON arrives in
    // maxPhotos, and raising it to 10 lets the same three photos through.
    options->maxPhotos = 10;
    feed = eng::RecordingCameraFeed::Open(*options, error);
    ASSERT_TRUE(feed) << error;
    EXPECT_FLOAT_EQ(feed->Intrinsics().cx, 31.5f);
    EXPECT_DOUBLE_EQ(feed->Fps(), 4);

    struct Case {
        const char* json;
        const char* error;
    };
    // These fail while the options are read, before a feed is opened. Each text starts with the
    // path of the bad key. In the third case the clash of fovY and intrinsics is reported, not the
    // keys that the empty intrinsics lack.
    for (const Case& c : {
             Case{R"({"fps": 4})", "recording.source: is missing"},
             Case{R"({"source": "photos", "fps": 0})", "recording.fps: must be a number from 0.01 to 1000"},
             Case{R"({"source": "photos", "fovY": 60, "intrinsics": {}})",
                  "recording: give fovY or intrinsics, not both"},
             Case{R"({"source": "photos", "intrinsics": {"resolution": [64], "fx": 1, "fy": 1, "cx": 0, "cy": 0}})",
                  "recording.intrinsics.resolution: must be [width, height]"},
             Case{
                 R"({"source": "photos", "intrinsics": {"resolution": [64, 48], "fx": -1, "fy": 1, "cx": 0, "cy": 0}})",
                 "recording.intrinsics.fx: must be a positive number"},
             Case{R"({"source": "photos", "maxFrames": 0})",
                  "recording.maxFrames: must be a whole number from 1 to 10000000"},
             Case{R"([])", "recording: must be an object"},
         }) {
        EXPECT_FALSE(eng::RecordingCameraFeed::OptionsFromJson(nlohmann::json::parse(c.json), scratch.path(), error))
            << c.json;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
