// The QR demo visit end to end: a launch link opens a document, and printed codes read in the
// rendered camera frames open a document with its picture, a spoken Czech commentary that is heard
// in --audio-out, and a web page handed to the browser; analytics record what was opened.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/media/AudioDecoder.h"
#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using guide_test::RunGuide;
using guide_test::StageLine;
using guide_test::StageLines;

const StageLine* FindStage(const std::vector<StageLine>& stages, const std::string& stage, const std::string& start) {
    for (const auto& s : stages)
        if (s.stage == stage && s.text.starts_with(start)) return &s;
    return nullptr;
}

// The root mean square of the samples between two times, in 16-bit units.
double Loudness(const eng::AudioClip& clip, double from, double to) {
    auto first = static_cast<std::size_t>(std::max(0.0, from) * clip.frequency) * clip.channels;
    auto last = std::min(clip.samples.size(), static_cast<std::size_t>(to * clip.frequency) * clip.channels);
    if (last <= first) return 0;
    double sum = 0;
    for (auto i = first; i < last; ++i) sum += static_cast<double>(clip.samples[i]) * clip.samples[i];
    return std::sqrt(sum / static_cast<double>(last - first));
}

TEST(QrVisitTest, CodesInTheCameraPixelsOpenADocumentACommentaryAndALink) {
    museum_test::ScratchDir dir;
    std::string demo = museum_test::SourceDir() + "/demo";
    fs::path data = dir / "data";
    fs::path wav = dir / "visit.wav";
    // The servers require a key, as a museum's do: the app has it from the remote configuration.
    const std::string key = "qr-visit-key-0123456789";
    dir.Write("server.key", key);
    auto run = RunGuide({"--visit", demo + "/visits/qr-visit.json", "--demo-dir", demo, "--data-dir", data.string(),
                         "--log-file", (dir / "guide.log").string(), "--audio-out", wav.string(),
                         "--server-key-file", (dir / "server.key").string()},
                        guide_test::kWholeVisitSeconds);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;

    auto stages = StageLines(run.output);
    // In this order, each after the one before.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"hand-over", "to the app shell"},
        {"deep link", "opened at launch"},
        {"qr", "opened Document doc-great-fire"},
        {"qr", "closed doc-great-fire after "},
        {"qr", "opened Document doc-founding-charter"},
        {"qr", "closed doc-founding-charter after "},
        {"qr", "code registered: audio-clockmaker"},
        {"qr", "opened Audio audio-clockmaker"},
        {"qr", "commentary Clockmaker CZ: playing"},
        {"qr", "commentary Clockmaker CZ: finished"},
        {"qr", "closed audio-clockmaker after "},
        {"qr", "code registered: ext-museum-shop"},
        {"link", "handed to the browser: https://shop.brodec.example/"},
    };
    std::size_t at = 0;
    for (const auto& stage : stages)
        if (at < expected.size() && stage.stage == expected[at].first && stage.text.starts_with(expected[at].second))
            ++at;
    ASSERT_EQ(at, expected.size()) << "missing: " << expected[std::min(at, expected.size() - 1)].second << "\n"
                                   << run.output;

    // The commentary is heard in the file while it plays, and the file is silent before the start
    // bell; the file lasts as long as the run.
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = eng::AudioDecoder::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), {});
    ASSERT_TRUE(decoded.clip) << decoded.error;
    const auto* playing = FindStage(stages, "qr", "commentary Clockmaker CZ: playing");
    const auto* finished = FindStage(stages, "qr", "commentary Clockmaker CZ: finished");
    const auto* stopped = FindStage(stages, "host", "stopped");
    ASSERT_TRUE(playing && finished && stopped);
    EXPECT_GT(finished->time - playing->time, 5.0) << "a spoken commentary of several seconds";
    EXPECT_NEAR(decoded.clip->Length(), stopped->time, 0.1);
    EXPECT_GT(Loudness(*decoded.clip, playing->time + 0.5, finished->time - 0.5), 300.0);
    EXPECT_LT(Loudness(*decoded.clip, 0, 5), 1.0);

    // What was opened reached the analytics, with the time each document was read.
    std::ifstream events(data / "analytics.jsonl");
    std::map<std::string, std::vector<nlohmann::json>> byName;
    for (std::string line; std::getline(events, line);) {
        auto event = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(event.is_discarded()) << line;
        byName[event.value("name", "")].push_back(event);
    }
    std::vector<std::string> opened, closed;
    for (const auto& e : byName["qrOpened"]) opened.push_back(e.dump());
    for (const auto& e : byName["qrClosed"]) closed.push_back(e.dump());
    ASSERT_EQ(byName["qrOpened"].size(), 2u) << "the two documents";
    ASSERT_EQ(byName["qrClosed"].size(), 3u) << "the two documents and the commentary";
    const std::string all = [&] {
        std::string text;
        for (const auto& t : opened) text += t + "\n";
        for (const auto& t : closed) text += t + "\n";
        return text;
    }();
    for (const char* id : {"doc-great-fire", "doc-founding-charter", "audio-clockmaker"})
        EXPECT_NE(all.find(id), std::string::npos) << id << "\n" << all;
    // The visit reads the charter for two seconds before it closes it.
    for (const auto& e : byName["qrClosed"]) {
        if (e["params"].value("qrContent", "") == "doc-founding-charter") {
            EXPECT_NEAR(e["params"].value("qrWatchTime", 0.0), 2.0, 0.5) << e.dump();
        }
    }

    // The events reached the museum's server too, sent with the key, which no log shows.
    auto stored = museum_test::RunTool({"events", "--db", (data / "servers" / "local.db").string(), "--name", "qrOpened"});
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    EXPECT_EQ(std::count(stored.output.begin(), stored.output.end(), '\n'), 2) << stored.output;
    EXPECT_NE(stored.output.find("doc-founding-charter"), std::string::npos) << stored.output;
    EXPECT_EQ(run.output.find(key), std::string::npos);
    std::ifstream guideLog(dir / "guide.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(guideLog), {}).find(key), std::string::npos);

    // The charter's picture came from the museum's server into the picture cache.
    std::size_t pictures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.path().parent_path().filename() == "CloudImageCache" && entry.path().extension() == ".png")
            ++pictures;
    EXPECT_GE(pictures, 1u);
}

}  // namespace
