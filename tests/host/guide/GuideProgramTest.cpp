// The host program as a whole: options, a visit played to its end, and the exit status.

#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

using guide_test::GuideRun;
using guide_test::RunGuide;

// Runs the guide program from start to exit and checks its status: 0 when a visit reaches its end,
// 1 when it does not, 2 when the command line or the scenario is refused. Small scenarios are
// written to a scratch folder for each case. The server test goes one step further and, after the
// program has ended, tries the port of a server it had started.
TEST(GuideProgramTest, AVisitThatReachesItsEndExitsZeroAndOneThatDoesNotExitsOne) {
    museum_test::ScratchDir dir;
    auto good = dir.Write("good.json", R"({"format": "museum-guide-visit/1", "name": "start",
        "steps": [{"waitForObject": "Init:Init"}, {"wait": 2}]})");
    // Nothing writes this line, so the step can end only by its own 3 s timeout, which the message
    // below repeats.
    auto stuck = dir.Write("stuck.json", R"({"format": "museum-guide-visit/1", "name": "stuck",
        "steps": [{"waitForLog": "a line nobody writes", "timeout": 3}]})");
    const std::string data = (dir / "data").string();

    GuideRun ok = RunGuide({"--visit", good.string(), "--quiet", "--data-dir", data});
    EXPECT_EQ(ok.status, 0) << ok.output;

    GuideRun failed = RunGuide({"--visit", stuck.string(), "--quiet", "--data-dir", data});
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("guide: the visit \"stuck\" did not reach its end: step 1 (wait for the log line "
                                 "\"a line nobody writes\"): not done within 3.000000 s"),
              std::string::npos)
        << failed.output;

    // The run's own limit stops a visit before its end: that is a failure too.
    GuideRun cut = RunGuide({"--visit", good.string(), "--run-for", "1", "--quiet", "--data-dir", data});
    // The scenario is the one that passed above. Its second step waits 2 s, which cannot fit into
    // a run of 1 s, so the limit cuts it there. Messages about a running visit count steps from 1.
    EXPECT_EQ(cut.status, 1) << cut.output;
    EXPECT_NE(cut.output.find("the run stopped at step 2 (wait 2 s)"), std::string::npos) << cut.output;
}

TEST(GuideProgramTest, AVisitBringsItsServersUpAndDownAndLeavesNoneBehind) {
    museum_test::ScratchDir dir;
    // The local server is up from the start, and the first step starts the cloud server. The visit
    // stops the local one itself and leaves the cloud server running, so that ending it falls to
    // the host.
    auto visit = dir.Write("servers.json", R"({"format": "museum-guide-visit/1", "name": "servers",
        "servers": {"local": true},
        "steps": [{"server": {"role": "cloud", "up": true}}, {"server": {"role": "local", "up": false}},
                  {"end": "[HOST] the local server is down"}]})");
    GuideRun run = RunGuide({"--visit", visit.string(), "--demo-dir", museum_test::SourceDir() + "/demo",
                             "--data-dir", (dir / "data").string()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[HOST] the local server answers on http://127.0.0.1:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[HOST] the cloud server answers on https://127.0.0.1:"), std::string::npos);
    // The cloud server was stopped with the host: its port refuses connections now.
    std::ifstream portFile(dir / "data" / "servers" / "cloud.port");
    // The port is read from a file the run left behind, as it is not fixed in the scenario. The
    // ASSERT stops the test if no number is there, since probing port 0 would prove nothing.
    int port = 0;
    ASSERT_TRUE(portFile >> port);
    httplib::Client probe("127.0.0.1", port);
    probe.set_connection_timeout(1);
    auto result = probe.Get("/");
    // Connection means that no connection was made. The cloud server speaks https and this client
    // plain http, but that does not matter, as a server still running would accept the connection
    // before either is spoken.
    EXPECT_EQ(result.error(), httplib::Error::Connection);
}

// The unknown step is named by its place in the JSON, steps[0], counted from 0, unlike the step
// numbers in messages of a running visit.
TEST(GuideProgramTest, ABadScenarioOrOptionIsRefusedBeforeTheAppStarts) {
    museum_test::ScratchDir dir;
    auto bad = dir.Write("bad.json", R"({"format": "museum-guide-visit/1", "steps": [{"jump": 1}]})");
    GuideRun r = RunGuide({"--visit", bad.string(), "--data-dir", (dir / "data").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("guide: the visit cannot be played: " + bad.string() + ": steps[0]: unknown step \"jump\""),
              std::string::npos)
        << r.output;
    // The data folder was named on the command line but not made, so the scenario is checked
    // before anything is written there.
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));

    GuideRun unknown = RunGuide({"--fly"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("guide: unknown option \"--fly\" (see --help)"), std::string::npos);
    GuideRun help = RunGuide({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--visit FILE"), std::string::npos);
}

}  // namespace
