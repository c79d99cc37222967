// The video player against real MP4 files made with the encoder: frames shown by engine time,
// including long frames that skip ahead; the end and looping; a stream read in place through a
// reader that gives the same frames as the file; pausing, stopping and disabling; and streams that
// are no video or break off.

#include "engine/media/VideoPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/media/VideoEncoder.h"
#include "engine/ui/RawImage.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"

namespace {

// Frame k is one flat colour that says k.
eng::Image VideoPlayerFrame(int k) {
    eng::Image image(32, 16, eng::PixelFormat::Rgb24);
    for (std::size_t i = 0; i < image.Pixels().size(); i += 3) {
        image.Pixels()[i] = static_cast<std::uint8_t>(20 + 20 * k);
        image.Pixels()[i + 1] = 120;
        image.Pixels()[i + 2] = 60;
    }
    return image;
}

int VideoPlayerNumberOf(const eng::Image& image) {
    return static_cast<int>(std::lround((image.Row(image.Height() / 2)[3 * (image.Width() / 2)] - 20) / 20.0));
}

std::string VideoPlayerBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VideoPlayerTest : public test::EngineFixture {
protected:
    static constexpr int kFrames = 10;
    static constexpr int kFps = 10;

    void SetUp() override {
        std::string error;
        eng::VideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(video, 32, 16, kFps, "mpeg4", error)) << error;
        for (int k = 0; k < kFrames; ++k) ASSERT_TRUE(encoder.Write(VideoPlayerFrame(k), error)) << error;
        ASSERT_TRUE(encoder.Finish(error)) << error;
        engine->Scenes().Define("Main", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("Main");
        auto& screen = scene.CreateRoot("Screen");
        image = &screen.Add<eng::RawImage>();
        player = &screen.Add<eng::VideoPlayer>();
        player->targetImage = image;
        player->loopPointReached.Add([this] { ++ends; });
        player->errorReceived.Add([this](const std::string& e) { errors.push_back(e); });
    }

    // The frame the target shows, -1 for none.
    int Shown() const { return image->texture ? VideoPlayerNumberOf(*image->texture) : -1; }

    hostcommon::ScratchDir scratch{"video-player-test"};
    std::filesystem::path video = scratch / "clip.mp4";
    eng::RawImage* image = nullptr;
    eng::VideoPlayer* player = nullptr;
    int ends = 0;
    std::vector<std::string> errors;
};

TEST_F(VideoPlayerTest, FramesFollowEngineTimeAndLongFramesSkipAhead) {
    std::string error;
    ASSERT_TRUE(player->SetFile(video, error)) << error;
    EXPECT_EQ(Shown(), -1);
    player->Play();
    EXPECT_EQ(Shown(), 0);  // at once, not a frame later
    EXPECT_EQ(image->texture->Width(), 32);
    struct Step {
        double seconds;  // one engine frame of this length
        int shown;
    };
    const std::vector<Step> steps = {{0.05, 0}, {0.05, 1}, {0.02, 1}, {0.1, 2}, {0.45, 6}, {0.1, 7}};
    for (const auto& s : steps) {
        engine->Step(s.seconds);
        EXPECT_EQ(Shown(), s.shown) << "at " << player->Time() << " s";
        EXPECT_EQ(player->FrameIndex(), s.shown);
    }
    EXPECT_TRUE(player->IsPlaying());
    engine->Step(1.0);
    // The end: the last frame stays, the player stops, and says so once.
    EXPECT_EQ(Shown(), kFrames - 1);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(ends, 1);
    Step(5);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, ALoopingVideoStartsAgainWithTheTimeCarriedOver) {
    std::string error;
    ASSERT_TRUE(player->SetFile(video, error)) << error;
    player->isLooping = true;
    player->Play();
    engine->Step(0.95);
    EXPECT_EQ(Shown(), 9);
    engine->Step(0.3);  // 1.25 s: a quarter second into the second round
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(Shown(), 2);
    EXPECT_NEAR(player->Time(), 0.25, 1e-9);
}

TEST_F(VideoPlayerTest, AStreamReadInPlaceGivesTheFramesOfTheFile) {
    // The video sits inside a larger file, as in a bundle: 100 bytes in.
    const std::string bytes = std::string(100, 'x') + VideoPlayerBytes(video) + std::string(50, 'y');
    const std::uint64_t offset = 100, size = bytes.size() - 150;
    int reads = 0;
    std::string error;
    ASSERT_TRUE(player->SetSource(
        size,
        [&](std::uint64_t at, std::span<std::uint8_t> out) {
            ++reads;
            if (at + out.size() > size) return false;
            std::copy_n(bytes.data() + offset + at, out.size(), out.data());
            return true;
        },
        "clip.mp4", error))
        << error;
    EXPECT_GT(reads, 0);
    EXPECT_EQ(player->Info().width, 32);
    EXPECT_DOUBLE_EQ(player->Info().fps, kFps);
    player->Play();
    std::vector<int> shown;
    for (int k = 0; k < kFrames; ++k) {
        shown.push_back(Shown());
        engine->Step(0.1);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(VideoPlayerTest, PauseKeepsTheFrameStopAndDisableGoBackToTheStart) {
    std::string error;
    ASSERT_TRUE(player->SetFile(video, error)) << error;
    player->Play();
    engine->Step(0.3);
    player->Pause();
    engine->Step(0.5);
    EXPECT_EQ(Shown(), 3);
    player->Play();
    engine->Step(0.1);
    EXPECT_EQ(Shown(), 4);
    player->Stop();
    EXPECT_EQ(image->texture, nullptr);
    EXPECT_EQ(player->Time(), 0);
    player->Play();
    EXPECT_EQ(Shown(), 0);
    engine->Step(0.2);
    player->SetEnabled(false);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(image->texture, nullptr);
    player->SetEnabled(true);
    player->Play();
    EXPECT_EQ(Shown(), 0);
}

TEST_F(VideoPlayerTest, WhatIsNoVideoIsRefusedAndABrokenStreamEndsWithAnError) {
    const std::string good = VideoPlayerBytes(video);
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> refused = {
        {"text.mp4", "this is no video at all, only some text in a file", "is no video FFmpeg can read"},
        {"empty.mp4", "", "is empty"},
        {"header.mp4", good.substr(0, 40), "is no video FFmpeg can read"},
    };
    for (const auto& c : refused) {
        std::string error;
        const std::string bytes = c.bytes;
        EXPECT_FALSE(player->SetSource(
            bytes.size(),
            [bytes](std::uint64_t at, std::span<std::uint8_t> out) {
                if (at + out.size() > bytes.size()) return false;
                std::copy_n(bytes.data() + at, out.size(), out.data());
                return true;
            },
            c.name, error))
            << c.name;
        EXPECT_NE(error.find(c.name + " " + c.reason), std::string::npos) << error;
        EXPECT_FALSE(player->HasSource());
        player->Play();
        EXPECT_FALSE(player->IsPlaying());
    }
    // Too large for the limits.
    player->limits.maxWidth = 16;
    std::string error;
    EXPECT_FALSE(player->SetFile(video, error));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;

    // A reader that fails half way through a longer video: the frames so far were shown, then the
    // playback ends with the reason.
    player->limits = {};
    const auto noisy = scratch / "noisy.mp4";
    {
        eng::VideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(noisy, 64, 48, kFps, "mpeg4", error)) << error;
        std::uint32_t seed = 12345;
        for (int k = 0; k < 100; ++k) {
            eng::Image frame(64, 48, eng::PixelFormat::Rgb24);
            for (auto& p : frame.Pixels()) p = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
            ASSERT_TRUE(encoder.Write(frame, error)) << error;
        }
        ASSERT_TRUE(encoder.Finish(error)) << error;
    }
    const std::string long_ = VideoPlayerBytes(noisy);
    ASSERT_GT(long_.size(), 4u * 64 * 1024) << "the video must outgrow the reader's buffer";
    const std::size_t cut = long_.size() / 2;
    ASSERT_TRUE(player->SetSource(
        long_.size(),
        [&long_, cut](std::uint64_t at, std::span<std::uint8_t> out) {
            // The index at the end stays readable; the pictures from half way on do not.
            if (at + out.size() > cut && at < long_.size() - 16 * 1024) return false;
            std::copy_n(long_.data() + at, out.size(), out.data());
            return true;
        },
        "cut.mp4", error))
        << error;
    player->Play();
    engine->Step(2.0);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->FrameIndex(), 20);
    engine->Step(8.0);  // due: the last frame, past the cut
    EXPECT_GT(player->FrameIndex(), 20);
    EXPECT_LT(player->FrameIndex(), 99);
    EXPECT_FALSE(player->IsPlaying());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(log->ContainsSubstring("[Video] cut.mp4 - the video cannot be read on"));
}

}  // namespace
