#include "tests/support/ServerProcess.h"

#include <cstdlib>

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
    // The key reaches a tool only when a test gives it.
    return test::RunProgram(ServerBinary(), args, 30, env, {hostcommon::ServerProcess::kKeyVariable});
}

}  // namespace museum_test
