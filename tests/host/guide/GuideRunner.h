#pragma once
// Runs this build's guide program with a command line and collects what it printed. Its output
// is a file, so the download progress comes as plain lines.

#include <string>
#include <vector>

#include "BuildPaths.h"
#include "tests/support/ProgramRun.h"

namespace guide_test {

struct GuideRun {
    int status = -1;  // the exit status; 128 + the signal when it was killed
    std::string output;
};

// A visit of the demo takes a few seconds, the AR visit's walk past the exhibits about a minute
// under the sanitizers (its camera frames are rendered and searched as a phone would, in real
// time); a run still going after five minutes has hung.
inline GuideRun RunGuide(const std::vector<std::string>& args) {
    test::ProgramRun run = test::RunProgram(build_paths::kGuideHost, args, 300);
    return {run.exitCode, run.output};
}

}  // namespace guide_test
