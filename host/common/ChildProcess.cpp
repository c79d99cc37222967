/*
 * Runs one program at a time through fork and execve, with `pid` as the state all methods share:
 * it is -1 unless a started program still has to be reaped. Start returns once the exec has worked
 * or failed, which the child reports through a pipe. WaitForExit alone reaps a running program and
 * records its exit code; Stop, KillGroup and Running go through it, so no signal goes to a number
 * the kernel may have given to another process.
 */
#include "host/common/ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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
    // The object holds a single pid, so an earlier program is ended before its number is
    // overwritten.
    Stop();
    std::vector<std::string> argStore{binary};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only when argStore is complete: a later push_back could move the strings
    // and leave argv dangling. envStore below follows the same order.
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool dropped = std::find(dropEnv.begin(), dropEnv.end(), name) != dropEnv.end();
        // Whole names are compared, and the host's entry is left out when `env` has the name, so
        // PATH appears once, with the new value. A name in both `env` and `dropEnv` is still
        // passed on, with the value from `env`.
        if (env.count(name) == 0 && !dropped) envStore.push_back(entry);
    }
    for (const auto& [name, value] : env) envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : envStore) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Everything the child needs is made before the fork: between fork and exec it may only make
    // async-signal-safe calls.
    const int parent = getpid();
    const bool group = ownGroup;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t started = fork();
    if (started < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (started == 0) {
        // The program ends with the host, also when the host is killed: the kernel sends SIGKILL
        // when the thread that forked it ends. A host gone before the line below took effect is
        // seen as a changed parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // The signal mask survives an exec: if SIGTERM stayed blocked, Stop would have to wait out
        // its grace time and kill.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Done before the exec, and Start returns only after it, so the group exists by the time
        // KillGroup can be called.
        if (group) setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
            int why = errno;
            (void)!write(report[1], &why, sizeof(why));
            _exit(127);
        }
        // If the host runs with a standard stream closed, open may return 0, 1 or 2; closing that
        // number would close the stream just set up.
        if (in > 2) close(in);
        if (out > 2) close(out);
        execve(argv[0], argv.data(), envp.data());
        int why = errno;
        (void)!write(report[1], &why, sizeof(why));
        _exit(127);
    }
    // While the parent held its own copy of the write end, the read below would never see the pipe
    // close.
    close(report[1]);
    // The pipe closes at the exec: nothing read means the program runs.
    int why = 0;
    ssize_t got = -1;
    do got = read(report[0], &why, sizeof(why));
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // An errno arrived, so the program never ran; the child is reaped here to leave no zombie, and
    // `pid` stays -1.
    if (got > 0) {
        int status = 0;
        while (waitpid(started, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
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
            // exit(3) gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = -1;
            return exitCode;
        }
        // There is no child left to wait for, as when something else reaped it. The pid is dropped
        // and the exit code stays at the -1 set by Start.
        if (done < 0) {
            pid = -1;
            return exitCode;
        }
        // Tested after waitpid, so even 0 seconds polls once; Running relies on that.
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The second look at `pid` is needed because WaitForExit also returns -1 when it loses the child,
// and it clears `pid` then.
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

bool ChildProcess::Signal(int signal) { return pid >= 0 && kill(pid, signal) == 0; }

int ChildProcess::KillGroup() {
    if (pid < 0) return exitCode;
    // A negative number addresses the whole process group, whose id is the pid of its leader, the
    // program itself.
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
    // With no grace time, SIGTERM is followed by a single poll and then SIGKILL.
    if (code < 0) code = child.Stop(0);
    return code;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadTextFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace hostcommon
