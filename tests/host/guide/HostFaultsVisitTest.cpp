// What the host says about a run, checked against what the app did: the stage account when the
// configuration fails, a visit that ends in the frame the app quits in, and the pace of a run
// without a visit.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "BuildPaths.h"
#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

using guide_test::GuideRun;
using guide_test::RunGuide;
using guide_test::StageLines;

// Neither server runs: the configuration cannot come and the local server does not answer.
constexpr const char* kHostFaultsNoServers = R"({"format": "museum-guide-visit/1", "name": "%NAME%",
    "servers": {"local": false, "cloud": false}, "timeLimit": 60, "steps": [
    {"waitForLog": "[INIT] Couldn't initialize config and local server is not available => no internet error",
     "timeout": 30},
    {"waitForObject": {"path": "Init:InitCanvas/Pages/InitErrorBlob", "shown": true}, "timeout": 5}%MORE%]})";

// The CPU time of the children this test has waited for.
double HostFaultsChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string HostFaultsVisit(const std::string& name, const std::string& more) {
    std::string text = kHostFaultsNoServers;
    text.replace(text.find("%NAME%"), 6, name);
    text.replace(text.find("%MORE%"), 6, more);
    return text;
}

TEST(HostFaultsVisitTest, WithoutAConfigurationTheStageAccountSaysTheStartScenesErrorPageShows) {
    museum_test::ScratchDir dir;
    auto visit = dir.Write("no-config.json", HostFaultsVisit("no-config", R"(, {"wait": 5})"));
    GuideRun run = RunGuide({"--visit", visit.string(), "--demo-dir", build_paths::kDemoDir, "--data-dir",
                             (dir / "data").string(), "--log-file", (dir / "log.txt").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    bool configuration = false;
    for (const auto& line : StageLines(run.output)) {
        if (line.stage == "configuration" && line.text.starts_with("none")) {
            configuration = true;
            EXPECT_EQ(line.text,
                      "none, and no local server: the start scene shows its own no-internet page and the intro does "
                      "not load");
        }
        // The intro is in the UI scene, which never loads: none of its stages comes.
        EXPECT_NE(line.stage, "intro") << line.text;
        EXPECT_NE(line.stage, "language") << line.text;
    }
    EXPECT_TRUE(configuration) << run.output;
}

TEST(HostFaultsVisitTest, AnEndLineWrittenInTheFrameTheAppQuitsInEndsTheVisit) {
    museum_test::ScratchDir dir;
    // The error page's close button logs "Close app" and quits the app in the same frame.
    auto visit = dir.Write("close.json", HostFaultsVisit("close", R"(,
        {"tap": "Init:InitCanvas/Pages/InitErrorBlob/Close"}, {"end": "Close app", "timeout": 5})"));
    GuideRun run = RunGuide({"--visit", visit.string(), "--demo-dir", build_paths::kDemoDir, "--data-dir",
                             (dir / "data").string()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[VISIT] close reached its end"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[HOST] stopped because the app quit"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("did not reach its end"), std::string::npos) << run.output;
}

// Without a visit the app runs as a phone would: a second of frames takes a second and leaves the
// core mostly idle.
TEST(HostFaultsVisitTest, ARunWithoutAVisitIsPacedToRealTime) {
    museum_test::ScratchDir dir;
    const double cpuBefore = HostFaultsChildCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    GuideRun run = RunGuide({"--run-for", "2", "--quiet", "--demo-dir", build_paths::kDemoDir, "--data-dir",
                             (dir / "data").string(), "--log-file", (dir / "log.txt").string()});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = HostFaultsChildCpuSeconds() - cpuBefore;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GE(wall, 2.0) << "two seconds of frames in real time";
    // The frames slept between them: the program used a part of one core, not all of it as a
    // run as fast as it goes does (a spinning run uses at least its wall time).
    EXPECT_LT(cpu, 0.8 * wall) << "CPU " << cpu << " s in " << wall << " s";
}

}  // namespace
