// A host stopped from outside while its demo servers run: SIGTERM, SIGINT and SIGHUP end the run
// as the app's quitting would, stop the servers and end the host with the signal; a host killed
// with SIGKILL takes its servers with it.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "host/common/ChildProcess.h"
#include "host/common/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// The pids the host logged for its servers ("[HOST] the local server answers on ... (pid N)").
std::vector<int> HostSignalsServerPids(const std::string& log) {
    static const std::regex line(R"(\[HOST\] the (local|cloud) server answers on \S+ \(pid ([0-9]+)\))");
    std::vector<int> pids;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        pids.push_back(std::stoi((*it)[2]));
    return pids;
}

// Gone, or a zombie its new parent has not reaped yet.
bool HostSignalsProcessIsGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

template <class Condition>
bool HostSignalsWaitFor(Condition done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class HostSignalsTest : public testing::TestWithParam<int> {};

TEST_P(HostSignalsTest, TheHostsServersEndWithIt) {
    const int signal = GetParam();
    hostcommon::ScratchDir dir("host-signals");
    // Paced to real time, so that the host is still in its visit when the signal comes.
    auto visit = dir.Write("long.json", R"({"format": "museum-guide-visit/1", "name": "long",
        "servers": {"local": true, "cloud": true}, "timeLimit": 600, "steps": [{"wait": 300}]})");
    const fs::path log = dir / "guide.log";
    const fs::path data = dir / "data";
    hostcommon::ChildProcess host;
    ASSERT_TRUE(host.Start(build_paths::kGuideHost,
                           {"--visit", visit.string(), "--real-time", "--demo-dir", build_paths::kDemoDir,
                            "--data-dir", data.string(), "--log-file", log.string(), "--audio-out", (dir / "run.wav").string()},
                           dir / "terminal.txt"));
    std::vector<int> pids;
    const bool up = HostSignalsWaitFor(
        [&] {
            pids = HostSignalsServerPids(hostcommon::ReadTextFile(log));
            return pids.size() == 2 || !host.Running();
        },
        120);
    ASSERT_TRUE(up && pids.size() == 2) << hostcommon::ReadTextFile(log) << hostcommon::ReadTextFile(dir / "terminal.txt");
    for (int pid : pids) EXPECT_FALSE(HostSignalsProcessIsGone(pid)) << pid;

    ASSERT_TRUE(host.Signal(signal));
    const int status = host.WaitForExit(60);
    EXPECT_EQ(status, 128 + signal) << "the host ends with the signal\n" << hostcommon::ReadTextFile(log);
    for (int pid : pids)
        EXPECT_TRUE(HostSignalsWaitFor([pid] { return HostSignalsProcessIsGone(pid); }, 10))
            << "the server " << pid << " outlived the host";
    if (signal != SIGKILL) {
        const std::string text = hostcommon::ReadTextFile(log);
        EXPECT_NE(text.find(std::string("[HOST] stopped by the signal SIG") + sigabbrev_np(signal)), std::string::npos)
            << text;
        // The servers were stopped by the host, not left to die with it.
        for (const char* role : {"local", "cloud"})
            EXPECT_NE(text.find(std::string("[HOST] the ") + role + " server stopped (exit 0)"), std::string::npos)
                << text;
        // The run ended as a normal end does: the sound file is finished and in place.
        EXPECT_TRUE(fs::exists(dir / "run.wav"));
        EXPECT_FALSE(fs::exists(dir / "run.wav.part"));
    }
    if (host.Running()) host.Stop(1);
}

INSTANTIATE_TEST_SUITE_P(Signals, HostSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& signalInfo) { return std::string(sigabbrev_np(signalInfo.param)); });

}  // namespace
