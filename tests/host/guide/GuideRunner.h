#pragma once
// Runs this build's guide program with a command line and collects what it printed. Its output
// is a file, so the download progress comes as plain lines.

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "tests/support/ProgramRun.h"

namespace guide_test {

struct GuideRun {
    int status = -1;  // the exit status; 128 + the signal when it was killed
    std::string output;
};

// A visit of the demo takes a few seconds; a run still going after five minutes has hung. The
// whole AR and QR visits (camera frames rendered and searched as a phone would) take minutes
// under the sanitizers on a two-core machine busy with other tests: they pass kWholeVisitSeconds,
// below the time-out ctest gives them.
inline constexpr double kWholeVisitSeconds = 840;
inline GuideRun RunGuide(const std::vector<std::string>& args, double seconds = 300) {
    test::ProgramRun run = test::RunProgram(build_paths::kGuideHost, args, seconds);
    return {run.exitCode, run.output};
}

// One line of the terminal's stage account: "[   12.88 s] qr: opened Document doc-great-fire".
struct StageLine {
    double time;
    std::string stage;
    std::string text;
};

inline std::vector<StageLine> StageLines(const std::string& output) {
    static const std::regex line(R"(^\[ *([0-9]+\.[0-9]{2}) s\] ([^:]+): (.*)$)");
    std::vector<StageLine> stages;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) stages.push_back({std::stod(m[1]), m[2], m[3]});
    }
    return stages;
}

}  // namespace guide_test
