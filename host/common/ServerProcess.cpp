/*
 * Launches the server as a child process and polls until it has written its port to a file. The
 * constructor only picks the file names; Start launches and waits, and Stop, also run by the
 * destructor, ends the child. Log reads back the child's output, which the error messages quote.
 */
#include "host/common/ServerProcess.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace hostcommon {

ServerProcess::ServerProcess(std::string binary, const std::filesystem::path& workDir, std::vector<std::string> args,
                             std::map<std::string, std::string> env)
    : binary(std::move(binary)), workDir(workDir), args(std::move(args)), env(std::move(env)) {
    // The process id and this counter together keep port and log files apart when several servers
    // share one workDir.
    static std::atomic<int> counter = 0;
    std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
    portFile = workDir / ("port-" + tag);
    logFile = workDir / ("server-" + tag + ".log");
}

ServerProcess::~ServerProcess() { Stop(); }

bool ServerProcess::Start(std::string& error) {
    std::vector<std::string> full = {"serve"};
    full.insert(full.end(), args.begin(), args.end());
    full.insert(full.end(), {"--port", "0", "--port-file", portFile.string()});
    if (!process.Start(binary, full, logFile, env, {kKeyVariable})) {
        error = "cannot start " + binary;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        if (in >> listeningPort && listeningPort > 0) return true;
        // A zero wait only polls, so a server that dies early is reported at once instead of after
        // the full 15 s.
        int code = process.WaitForExit(0);
        if (code >= 0) {
            error = "the server exited with " + std::to_string(code) + ":\n" + Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "the server did not listen within 15 s:\n" + Log();
    Stop();
    return false;
}

int ServerProcess::Stop() { return process.Stop(10); }

int ServerProcess::WaitForExit() { return process.WaitForExit(15); }

std::string ServerProcess::Log() const { return ReadTextFile(logFile); }

}  // namespace hostcommon
