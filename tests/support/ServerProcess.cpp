#include "tests/support/ServerProcess.h"

#include <cstdlib>

#include "host/common/ChildProcess.h"
#include "BuildPaths.h"

namespace museum_test {

std::string ServerBinary() {
    if (const char* fromEnv = std::getenv("MUSEUM_SERVER_BIN")) return fromEnv;
    return build_paths::kMuseumServer;
}

std::string SourceDir() {
    if (const char* fromEnv = std::getenv("GUIDE_SOURCE_DIR")) return fromEnv;
    return build_paths::kSourceDir;
}

ToolResult RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    ScratchDir scratch;
    std::filesystem::path log = scratch / "tool.log";
    ToolResult result;
    // The key reaches a tool only when a test gives it.
    result.exitCode = hostcommon::ChildProcess::Run(ServerBinary(), args, log, 30, env,
                                                    {hostcommon::ServerProcess::kKeyVariable});
    result.output = hostcommon::ReadTextFile(log);
    return result;
}

}  // namespace museum_test
