#pragma once
// Runs this build's guide program with a command line and collects what it printed. Its output
// is a pipe, so the download progress comes as plain lines.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "BuildPaths.h"
namespace guide_test {

struct GuideRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;
};

inline GuideRun RunGuide(const std::string& args) {
    GuideRun run;
    FILE* pipe = popen((std::string(build_paths::kGuideHost) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), n);
    int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace guide_test
