#pragma once
// The museum-server of this build, run for a test: the shared server runner with the build's
// binary, a scratch folder, and the program run as a tool.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/common/ScratchDir.h"
#include "host/common/ServerProcess.h"
#include "tests/support/ProgramRun.h"

namespace museum_test {

using hostcommon::ScratchDir;

// The museum-server of this build (MUSEUM_SERVER_BIN in the environment overrides it).
std::string ServerBinary();
// The source tree of this build (GUIDE_SOURCE_DIR in the environment overrides it).
std::string SourceDir();

using ToolResult = test::ProgramRun;  // the exit code, stdout and stderr together
// Runs museum-server with `args` to completion (at most 30 s) and returns its exit code and output.
ToolResult RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

// The shared runner bound to this build's museum-server.
class ServerProcess : public hostcommon::ServerProcess {
public:
    ServerProcess(const std::filesystem::path& workDirIn, std::vector<std::string> argsIn,
                  std::map<std::string, std::string> envIn = {})
        : hostcommon::ServerProcess(ServerBinary(), workDirIn, std::move(argsIn), std::move(envIn)) {}
};

}  // namespace museum_test
