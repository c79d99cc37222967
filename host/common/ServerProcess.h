#pragma once
// Runs the museum-server program on a free port for a test or a benchmark: its output kept in a
// log file, its port read from the port file it writes, and a stop that never hangs.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/common/ChildProcess.h"

namespace hostcommon {

class ServerProcess {
public:
    // The environment variable of the server's key: passed on only when `env` names it.
    static constexpr const char* kKeyVariable = "MUSEUM_SERVER_API_KEY";

    // `args` follow "serve"; "--port 0 --port-file ..." are added. Files go under `workDir`.
    ServerProcess(std::string binary, const std::filesystem::path& workDir, std::vector<std::string> args,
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
    std::string binary;
    std::filesystem::path workDir;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::filesystem::path portFile;
    std::filesystem::path logFile;
    ChildProcess process;
    int listeningPort = 0;
};

}  // namespace hostcommon
