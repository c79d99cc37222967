/*
 * Finds a program, runs it with its output sent to a scratch log, and returns the exit code and
 * the text. Failing to start and running too long are recorded as non-fatal test failures, so the
 * caller still gets a result to look at.
 */
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/common/ChildProcess.h"
#include "host/common/ScratchDir.h"

namespace test {

namespace {

// The program's file: as given when it names a folder, else the first match on PATH.
std::string Locate(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry means the current folder, as in a shell.
        std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return program;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, double seconds,
                      const std::map<std::string, std::string>& env, const std::vector<std::string>& dropEnv) {
    // Declared before `child`, so the folder with the log is removed only after the child object
    // is gone.
    hostcommon::ScratchDir scratch("program-run");
    const std::filesystem::path log = scratch / "output.log";
    ProgramRun run;
    hostcommon::ChildProcess child;
    if (!child.Start(Locate(program), args, log, env, dropEnv)) {
        ADD_FAILURE() << program << " could not be started";
        return run;
    }
    run.exitCode = child.WaitForExit(seconds);
    // A negative code here means the time ran out; the code from Stop replaces it.
    if (run.exitCode < 0) {
        run.exitCode = child.Stop(5);
        ADD_FAILURE() << program << " did not end within " << seconds << " s and was stopped";
    }
    run.output = hostcommon::ReadTextFile(log);
    return run;
}

}  // namespace test
