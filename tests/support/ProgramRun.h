#pragma once
// Another program run by a test to its end, never without a time-out: its output (stdout and
// stderr together) goes to a log file in a scratch folder and is read back.

#include <map>
#include <string>
#include <vector>

namespace test {

struct ProgramRun {
    int exitCode = -1;  // 128 + the signal when it was killed; -1 when it could not be started
    std::string output;
};

// Runs `program` (a path, or a name looked up on PATH) with `args`. A program still running after
// `seconds` is stopped, and that fails the test. `env` is added to the test's environment; names
// in `dropEnv` are not passed on.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, double seconds,
                      const std::map<std::string, std::string>& env = {}, const std::vector<std::string>& dropEnv = {});

}  // namespace test
