// `guide --audio-out`: what the app plays during a run, as a WAV file as long as the run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/media/AudioDecoder.h"
#include "tests/host/guide/GuideRunner.h"
#include "tests/support/AudioClips.h"
#include "tests/support/ServerProcess.h"

namespace {

using guide_test::GuideRun;
using guide_test::RunGuide;

// Runs the guide program with --audio-out and judges the WAV by decoding it again. ReadWav loads
// the whole file into memory and hands the bytes to the decoder, so a missing file arrives there
// as zero bytes. The first test ties the clip's length to the virtual time in the run's log, then
// looks for the bell's tone. The second names a folder that does not exist and expects exit status
// 2.
std::optional<eng::AudioClip> ReadWav(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto result = eng::AudioDecoder::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), {});
    error = result.error;
    return result.clip;
}

TEST(GuideAudioOutTest, TheBellOfTheFirstMuseumStartIsInTheFileOfTheRunsLength) {
    museum_test::ScratchDir dir;
    // Inside the museum the first start rings the bell: 1.5 s of 880 Hz.
    auto visit = dir.Write("bell.json", R"({"format": "museum-guide-visit/1", "name": "bell",
        "servers": {"local": true, "cloud": true}, "timeLimit": 60,
        "steps": [{"waitForLog": "[INIT] Init process done successfully", "timeout": 40}, {"wait": 2}]})");
    const auto out = dir / "visit.wav";
    GuideRun run = RunGuide({"--visit", visit.string(), "--quiet", "--data-dir", (dir / "data").string(),
                             "--run-for", "30", "--demo-dir", build_paths::kDemoDir, "--audio-out", out.string(), "--log-file",
                             (dir / "log.txt").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // Once the run has ended, the sound must stand under its final name, with no ".part" file left
    // beside it.
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".part"));
    std::string error;
    auto clip = ReadWav(out, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->frequency, 48000);
    EXPECT_EQ(clip->channels, 2);

    // The host's last line gives the run's virtual time; the file lasts as long.
    std::ifstream logIn(dir / "log.txt");
    std::string log((std::istreambuf_iterator<char>(logIn)), {});
    const auto at = log.find("s of virtual time");
    ASSERT_NE(at, std::string::npos) << log;
    // The number sits between the last ", " before the match and the match itself. From ", 30 s of
    // virtual time" the substring starts at "30", and atof stops at the first character that is no
    // part of a number.
    const double seconds = std::atof(log.substr(log.rfind(", ", at) + 2).c_str());
    // The file holds whole frames, so its length may differ from the run's time by one frame,
    // 1/48000 s, plus a little for rounding.
    EXPECT_NEAR(clip->Length(), seconds, 1.0 / 48000 + 1e-9);
    EXPECT_NE(log.find("[HOST] wrote "), std::string::npos);

    // Where the bell rings the file holds it; before the bell there is silence.
    const std::size_t frames = clip->FrameCount();
    // The value frames stands for "no sound found", which also ends the loop at the first hit.
    // Samples are interleaved in pairs, so 2 * i reads one channel of frame i.
    std::size_t first = frames;
    for (std::size_t i = 0; i < frames && first == frames; ++i)
        if (clip->samples[2 * i] != 0) first = i;
    ASSERT_LT(first, frames) << "the bell is heard";
    // 48000 / 2 is 24000 frames, half a second at this rate.
    EXPECT_GT(first, 48000u / 2) << "nothing plays at the very start";
    eng::AudioClip bell = *clip;
    // Cuts out at most one second from the first sound on. The indices are doubled because a frame
    // has two samples, and min keeps the end inside the clip when less than a second is left.
    bell.samples.assign(clip->samples.begin() + std::ptrdiff_t(2 * first),
                        clip->samples.begin() + std::ptrdiff_t(2 * std::min(frames, first + 48000)));
    EXPECT_NEAR(test::ToneFrequency(bell, 0), 880, 5);
    EXPECT_GT(test::Rms(bell, 1, 0, 4800), 0.1);
}

// Status 2 is for a refused command line; a run that had started and then failed to save its sound
// would not fit this check.
TEST(GuideAudioOutTest, AFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
    museum_test::ScratchDir dir;
    GuideRun run = RunGuide({"--run-for", "1", "--quiet", "--data-dir", (dir / "data").string(), "--audio-out",
                             (dir / "no-such-folder" / "out.wav").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("guide: --audio-out: cannot write"), std::string::npos) << run.output;
}

}  // namespace
