#include "tests/support/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace museum_test {

namespace {
using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Spawns the server binary with stdout and stderr going to `logFile`.
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::filesystem::path& logFile) {
    std::vector<std::string> argStore;
    argStore.push_back(ServerBinary());
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) == 0 && name != "MUSEUM_SERVER_API_KEY") envStore.push_back(entry);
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
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` until `deadline`; returns the exit code, or -1 when it is still running.
int WaitUntil(pid_t pid, Clock::time_point deadline) {
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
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
    pid_t pid = Spawn(args, env, log);
    if (pid < 0) return result;
    result.exitCode = WaitUntil(pid, Clock::now() + std::chrono::seconds(30));
    if (result.exitCode < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    result.output = ReadAll(log);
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
    pid = Spawn(full, env, logFile);
    if (pid < 0) {
        error = "cannot start " + ServerBinary();
        return false;
    }
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        std::ifstream in(portFile);
        if (in >> listeningPort && listeningPort > 0) return true;
        int code = WaitUntil(pid, Clock::now());
        if (code >= 0) {
            exitCode = code;
            pid = -1;
            error = "the server exited with " + std::to_string(code) + ":\n" + Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "the server did not listen within 15 s:\n" + Log();
    Stop();
    return false;
}

int ServerProcess::Stop() {
    if (pid < 0) return exitCode;
    kill(pid, SIGTERM);
    exitCode = WaitUntil(pid, Clock::now() + std::chrono::seconds(10));
    if (exitCode < 0) {
        kill(pid, SIGKILL);
        exitCode = WaitUntil(pid, Clock::now() + std::chrono::seconds(5));
    }
    pid = -1;
    return exitCode;
}

int ServerProcess::WaitForExit() {
    if (pid < 0) return exitCode;
    exitCode = WaitUntil(pid, Clock::now() + std::chrono::seconds(15));
    if (exitCode >= 0) pid = -1;
    return exitCode;
}

std::string ServerProcess::Log() const { return ReadAll(logFile); }

}  // namespace museum_test
