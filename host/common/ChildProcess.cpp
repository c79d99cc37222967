#include "host/common/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace hostcommon {

namespace {
using Clock = std::chrono::steady_clock;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::string& binary, const std::vector<std::string>& args,
                         const std::filesystem::path& logFile, const std::map<std::string, std::string>& env,
                         const std::vector<std::string>& dropEnv) {
    Stop();
    std::vector<std::string> argStore{binary};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool dropped = std::find(dropEnv.begin(), dropEnv.end(), name) != dropEnv.end();
        if (env.count(name) == 0 && !dropped) envStore.push_back(entry);
    }
    for (const auto& [name, value] : env) envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : envStore) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t started = -1;
    int rc = posix_spawn(&started, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return false;
    pid = started;
    exitCode = -1;
    return true;
}

int ChildProcess::WaitForExit(double seconds) {
    if (pid < 0) return exitCode;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = -1;
            return exitCode;
        }
        if (done < 0) {
            pid = -1;
            return exitCode;
        }
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcess::Running() { return pid >= 0 && WaitForExit(0) < 0 && pid >= 0; }

int ChildProcess::Stop(double graceSeconds) {
    if (pid < 0) return exitCode;
    kill(pid, SIGTERM);
    if (WaitForExit(graceSeconds) < 0 && pid >= 0) {
        kill(pid, SIGKILL);
        WaitForExit(5);
    }
    return exitCode;
}

int ChildProcess::KillGroup() {
    if (pid < 0) return exitCode;
    kill(ownGroup ? -pid : pid, SIGKILL);
    WaitForExit(5);
    return exitCode;
}

int ChildProcess::Run(const std::string& binary, const std::vector<std::string>& args,
                      const std::filesystem::path& logFile, double seconds,
                      const std::map<std::string, std::string>& env, const std::vector<std::string>& dropEnv) {
    ChildProcess child;
    if (!child.Start(binary, args, logFile, env, dropEnv)) return -1;
    int code = child.WaitForExit(seconds);
    if (code < 0) code = child.Stop(0);
    return code;
}

std::string ReadTextFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace hostcommon
