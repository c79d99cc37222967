#include "tests/support/ServerProcess.h"

#include "host/guide/ChildProcess.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace museum_test {

namespace {
const std::vector<std::string> kKeyVariable = {"MUSEUM_SERVER_API_KEY"};
}  // namespace

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "museum-server-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    root = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

std::filesystem::path ScratchDir::Write(const std::string& name, const std::string& text) const {
    std::filesystem::path file = root / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return file;
}

std::string ServerBinary() {
    if (const char* fromEnv = std::getenv("MUSEUM_SERVER_BIN")) return fromEnv;
    return MUSEUM_SERVER_BIN;
}

std::string SourceDir() {
    if (const char* fromEnv = std::getenv("GUIDE_SOURCE_DIR")) return fromEnv;
    return std::filesystem::current_path().string();
}

ToolResult RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    ScratchDir scratch;
    std::filesystem::path log = scratch / "tool.log";
    ToolResult result;
    // The key reaches a tool only when a test gives it.
    result.exitCode = guidehost::ChildProcess::Run(ServerBinary(), args, log, 30, env, kKeyVariable);
    result.output = guidehost::ReadTextFile(log);
    return result;
}

ServerProcess::ServerProcess(const std::filesystem::path& workDir, std::vector<std::string> args,
                             std::map<std::string, std::string> env)
    : workDir(workDir), args(std::move(args)), env(std::move(env)) {
    static int counter = 0;
    std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
    portFile = workDir / ("port-" + tag);
    logFile = workDir / ("server-" + tag + ".log");
}

ServerProcess::~ServerProcess() { Stop(); }

bool ServerProcess::Start(std::string& error) {
    std::vector<std::string> full = {"serve"};
    full.insert(full.end(), args.begin(), args.end());
    full.insert(full.end(), {"--port", "0", "--port-file", portFile.string()});
    if (!process.Start(ServerBinary(), full, logFile, env, kKeyVariable)) {
        error = "cannot start " + ServerBinary();
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        if (in >> listeningPort && listeningPort > 0) return true;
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

std::string ServerProcess::Log() const { return guidehost::ReadTextFile(logFile); }

}  // namespace museum_test
