#pragma once
// Another program run by the host (the reference museum server): started with its output going
// to a log file, stopped politely and then for good, never left behind: the program is killed
// when the thread that started it ends, so start it from a thread that lives as long as the
// program should (the main thread of a host).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace hostcommon {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Before Start: the program gets a process group of its own, so that KillGroup ends it with
    // everything it started.
    void UseOwnProcessGroup() { ownGroup = true; }

    // Starts `binary` with `args`; stdout and stderr go to `logFile`, stdin is /dev/null. `env` is
    // added to (and overrides) the host's environment; names in `dropEnv` are not passed on.
    bool Start(const std::string& binary, const std::vector<std::string>& args, const std::filesystem::path& logFile,
               const std::map<std::string, std::string>& env = {}, const std::vector<std::string>& dropEnv = {});
    // SIGTERM, then SIGKILL after `graceSeconds`. Returns the exit code (128 + signal when killed),
    // or the earlier exit code when it was not running.
    int Stop(double graceSeconds = 10);
    // SIGKILL to the program's process group (the program alone without one); the exit code.
    int KillGroup();
    // Sends `signal` to the program; false when it is not running.
    bool Signal(int signal);
    // Waits up to `seconds` for the program to end; its exit code, or -1 while it runs.
    int WaitForExit(double seconds);
    bool Running();
    int ExitCode() const { return exitCode; }
    pid_t Pid() const { return pid; }

    // Runs a program to its end (at most `seconds`, then it is killed); its exit code, or -1.
    static int Run(const std::string& binary, const std::vector<std::string>& args,
                   const std::filesystem::path& logFile, double seconds,
                   const std::map<std::string, std::string>& env = {}, const std::vector<std::string>& dropEnv = {});

private:
    pid_t pid = -1;
    int exitCode = -1;
    bool ownGroup = false;
};

std::string ReadTextFile(const std::filesystem::path& file);

}  // namespace hostcommon
