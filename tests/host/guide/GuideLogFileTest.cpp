// The host with a log file: the whole log in the file, one line per stage on the terminal.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

using guide_test::RunGuide;
using GuideOutput = guide_test::GuideRun;

using guide_test::StageLines;

// Plays whole visits and checks how their log is split between terminal and file. With a log file
// the terminal shows stage lines, problems and download progress, while the file gets the full
// log; without one the log itself is printed. StageLines picks the stages out of the terminal
// text, and the tests compare them in order with expected beginnings, letting other stages come
// between. Further runs cover refused permissions, a failed download and --quiet.
TEST(GuideLogFileTest, TheARVisitSummarisesItsStagesInOrderAndLogsEverythingToTheFile) {
    museum_test::ScratchDir dir;
    std::string demo = museum_test::SourceDir() + "/demo";
    auto log = dir / "guide.log";
    GuideOutput run = RunGuide({"--visit", demo + "/visits/ar-visit.json", "--demo-dir", demo, "--data-dir",
                                (dir / "data").string(), "--log-file", log.string()},
                               guide_test::kWholeVisitSeconds);
    ASSERT_EQ(run.status, 0) << run.output;

    // The terminal has no log line of the app, only stages, warnings, errors and the progress.
    EXPECT_EQ(run.output.find("[info]"), std::string::npos) << run.output;
    auto stages = StageLines(run.output);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"splash", "shown"},
        {"configuration", "fetched, environment production"},
        {"local server", "available"},
        {"catalog", "loaded from http://127.0.0.1:"},
        {"localization", "Succeeded"},
        {"database", "http://127.0.0.1:"},
        {"intro", "shown"},
        {"language", "cs, in the museum: True"},
        {"mode", "AR"},
        {"AR content", "downloaded, "},
        {"permissions", "android.permission.RECORD_AUDIO: Granted"},
        {"permissions", "android.permission.CAMERA: Granted"},
        {"hand-over", "to the app shell"},
        // The walk past the exhibits: each print is found in the camera's pixels.
        {"target", "orloj: found in the camera image"},
        {"target", "night-watchman: found in the camera image"},
        {"target", "old-town-square: found in the camera image"},
        {"target", "upper-gate-window: found in the camera image"},
        {"target", "vintage-car: found in the camera image"},
        {"target", "city-map: found in the camera image"},
        {"target", "upper-gate-window: tracked again"},
        // Then the shell: the settings switch the texts to English and back, the first press of
        // the capture button explains it, a short press asks for a photo, a held one records,
        // and power saving stops AR and starts it again.
        {"shell", "settings opened"},
        {"shell", "language: en"},
        {"shell", "status line: Look for a QR code by the exhibits"},
        {"shell", "settings closed"},
        {"shell", "language: cs"},
        {"shell", "status line: Hledejte QR kód u exponátů"},
        {"shell", "popup shown: Klepnutím na spoušť"},
        {"shell", "popup closed"},
        {"capture", "photo"},
        {"capture", "video started"},
        {"capture", "video stopped"},
        {"shell", "status line: Úsporný režim"},
        {"shell", "power saving on: AR stopped"},
        {"shell", "power saving off: AR running again"},
        {"exhibition", "6 of 6 targets seen"},
        {"host", "stopped when the visit finished"},
    };
    // Counts how many expected stages have been met so far. A line that does not match is passed
    // over, but an expected stage that is missing holds the count there, so at ends as the index
    // of the first one not found.
    size_t at = 0;
    double last = 0;
    for (const auto& stage : stages) {
        // Times may be equal but must not go back: the summary is in the order of the run.
        EXPECT_GE(stage.time, last) << stage.stage;
        last = stage.time;
        if (at < expected.size() && stage.stage == expected[at].first && stage.text.starts_with(expected[at].second))
            ++at;
    }
    // When all were found, at equals the size, and the condition in the message keeps it from
    // reading past the end of the list.
    EXPECT_EQ(at, expected.size()) << "missing from the summary: " << (at < expected.size() ? expected[at].first : "")
                                   << "\n" << run.output;
    // The splash comes a second after the launch, the intro after the 8 s start sequence.
    ASSERT_FALSE(stages.empty());
    for (const auto& stage : stages) {
        if (stage.stage == "splash") {
            // The loop checks every splash and every shown intro but does not ask for one. That
            // they are there is settled by the list of expected stages above.
            EXPECT_NEAR(stage.time, 1.0, 0.05);
        }
        if (stage.stage == "intro" && stage.text == "shown") {
            EXPECT_GT(stage.time, 8.0);
        }
    }
    // The leading line break asks for the progress at the start of a line, not somewhere inside
    // another message.
    EXPECT_NE(run.output.find("\nAR content 0% of "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nAR content 100% of "), std::string::npos) << run.output;

    // Reads the whole file into one string. The texts searched for carry "[info]", the very mark
    // that must not appear on the terminal, so the two checks together show that the lines went to
    // the file.
    std::ifstream file(log);
    std::stringstream whole;
    whole << file.rdbuf();
    for (const char* text : {"[info] [INIT] Start UI", "[info] OnSceneLoaded: Main", "[info] [UI] The app shell is shown",
                             "[info] [VISIT] ar-visit reached its end", "[info] [HOST] stopped when the visit finished"})
        EXPECT_NE(whole.str().find(text), std::string::npos) << text;
}

// The stages of the summary in order, as "stage: text".
std::vector<std::string> StageTexts(const std::string& output) {
    // Joins both parts with ": ", so that one string with a prefix can ask for a stage alone or
    // for a stage and its text.
    std::vector<std::string> texts;
    for (const auto& stage : StageLines(output)) texts.push_back(stage.stage + ": " + stage.text);
    return texts;
}

// True if the beginnings are met in the given order, with other lines allowed between them. For
// the lines "a", "b", "c" the starts "a", "c" succeed and "c", "a" do not, since "c" is found last
// and no line is left for "a". Each line serves for one start at most, so the same start listed
// twice needs two lines, and an empty list is true.
bool HasInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& starts) {
    size_t at = 0;
    for (const auto& line : lines)
        if (at < starts.size() && line.starts_with(starts[at])) ++at;
    return at == starts.size();
}

// Two visits share one set of checks: the first is refused a permission and still reaches the app
// shell, the second loses its download and ends on an error page.
TEST(GuideLogFileTest, EveryPermissionAnswerAndAFailedDownloadReachTheSummary) {
    museum_test::ScratchDir dir;
    std::string demo = museum_test::SourceDir() + "/demo";
    // The two answers for RECORD_AUDIO are used up in order, one for each request, and then the
    // default applies. That is why the expected stages are Denied, ShouldAsk and, at the third
    // request, Granted. CAMERA has no list of its own and is granted at once.
    auto refusals = dir.Write("refusals.json", R"({"format": "museum-guide-visit/1", "name": "refusals",
        "servers": {"local": true, "cloud": true},
        "permissions": {"default": "granted", "android.permission.RECORD_AUDIO": ["denied", "ask"]},
        "timeLimit": 120,
        "steps": [{"waitForLog": "[INIT] Init process done successfully", "timeout": 60},
                  {"tap": "UI:Canvas/Intro/StartPage/Start"}, {"tap": "UI:Canvas/Intro/LanguageSelect/Languages/en"},
                  {"end": "[UI] The app shell is shown", "timeout": 60}]})");
    // One visit to play and what its summary must hold.
    struct Case {
        std::string visit;
        std::vector<std::string> stages;
        // Text in the last progress line that tells a finished download from a failed one.
        std::string progressEnd;
        // Whether a hand-over stage must appear; when false, it must be absent.
        bool handsOver;
    };
    const std::vector<Case> cases = {
        {refusals.string(),
         {"mode: AR", "permissions: android.permission.RECORD_AUDIO: Denied",
          "permissions: android.permission.RECORD_AUDIO: ShouldAsk",
          "permissions: android.permission.RECORD_AUDIO: Granted", "permissions: android.permission.CAMERA: Granted",
          "hand-over: to the app shell"},
         ": done, ", true},
        {museum_test::SourceDir() + "/tests/host/guide/visits/truncated-bundle.json",
         {"mode: AR", "error: download failed", "AR content: download failed, ", "intro: error page shown"},
         ": failed, ", false},
    };
    // The loop variable has to be a reference: its address minus the start of the vector gives the
    // index, so the data folders are data-0 and data-1. With separate folders the second visit
    // cannot find content that the first one downloaded.
    for (const auto& c : cases) {
        GuideOutput run = RunGuide({"--visit", c.visit, "--demo-dir", demo, "--data-dir",
                                    (dir / ("data-" + std::to_string(&c - cases.data()))).string(), "--log-file",
                                    (dir / "guide.log").string()});
        // A failed download does not make the run fail: the status tells whether the visit reached
        // its end, and this one is written to end on the error page.
        EXPECT_EQ(run.status, 0) << run.output;
        auto texts = StageTexts(run.output);
        EXPECT_TRUE(HasInOrder(texts, c.stages)) << c.visit << "\n" << run.output;
        // Comparing the two truth values checks presence and absence in one line: a hand-over
        // after the failed download is as wrong as a missing one after the good one.
        EXPECT_EQ(HasInOrder(texts, {"hand-over: "}), c.handsOver) << c.visit << "\n" << run.output;
        // The plain progress ends with one line that gives the final state.
        auto end = run.output.find(c.progressEnd);
        ASSERT_NE(end, std::string::npos) << run.output;
        // Goes back from the match to the line break before it. If there is none, rfind gives
        // npos, and adding 1 wraps it to 0, the start of the output.
        size_t lineStart = run.output.rfind('\n', end) + 1;
        // 11 is the length of "AR content " with its space, so just the beginning of the line is
        // compared.
        EXPECT_EQ(run.output.compare(lineStart, 11, "AR content "), 0) << run.output;
    }
}

// The same short visit runs twice, each time with its own data folder, so that both runs are a
// first start.
TEST(GuideLogFileTest, WithoutALogFileTheWholeLogIsPrintedAndQuietKeepsOnlyProblems) {
    museum_test::ScratchDir dir;
    auto visit = dir.Write("start.json", R"({"format": "museum-guide-visit/1", "name": "start",
        "steps": [{"waitForObject": "Init:Init"}, {"wait": 2}]})");
    GuideOutput full = RunGuide({"--visit", visit.string(), "--data-dir", (dir / "a").string()});
    ASSERT_EQ(full.status, 0) << full.output;
    EXPECT_NE(full.output.find("[info] OnSceneLoaded: Init\n"), std::string::npos) << full.output;
    // Stage lines belong to the summary that goes with a log file. Here the full log is printed,
    // and no summary is added to it.
    EXPECT_TRUE(StageLines(full.output).empty()) << full.output;

    GuideOutput quiet = RunGuide({"--visit", visit.string(), "--quiet", "--log-file", (dir / "q.log").string(),
                                  "--data-dir", (dir / "b").string()});
    ASSERT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find("[info]"), std::string::npos) << quiet.output;
    EXPECT_EQ(quiet.output.find("splash: shown"), std::string::npos) << quiet.output;
    // Quiet output must still hold a warning. The check relies on this start giving at least one,
    // so if the app stops warning here, another source of a warning is needed.
    EXPECT_NE(quiet.output.find("[warning] "), std::string::npos) << quiet.output;
}

}  // namespace
