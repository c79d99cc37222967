#pragma once
// Runs the real museum-server program for a test: a scratch folder, the program started on a
// free port, its output kept in a log file, and a stop that never hangs.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/guide/ChildProcess.h"

namespace museum_test {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }
    // Writes `text` to `name` (creating parent folders) and returns the file's path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path root;
};

std::string ServerBinary();
std::string SourceDir();

struct ToolResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};
// Runs museum-server with `args` to completion (at most 30 s) and returns its exit code and output.
ToolResult RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

class ServerProcess {
public:
    // `args` follow "serve"; "--port 0 --port-file ..." are added.
    ServerProcess(const std::filesystem::path& workDir, std::vector<std::string> args,
                  std::map<std::string, std::string> env = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts and waits (at most 15 s) until the server listens. False with the log on failure.
    bool Start(std::string& error);
    // SIGTERM, then SIGKILL after 10 s. Returns the exit code (128 + signal when killed).
    int Stop();
    // Waits (at most 15 s) for the program to end by itself and returns its exit code.
    int WaitForExit();

    int port() const { return listeningPort; }
    std::string Log() const;

private:
    std::filesystem::path workDir;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::filesystem::path portFile;
    std::filesystem::path logFile;
    guidehost::ChildProcess process;
    int listeningPort = 0;
};

}  // namespace museum_test
