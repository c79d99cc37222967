// The desktop host of the museum guide.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/AppScenes.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "host/guide/FileLogSink.h"
#include "host/guide/HostOptions.h"

namespace {

int RunApp(const guidehost::HostOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "guide: cannot create the data folder %s: %s\n", options.dataDir.c_str(),
                     ec.message().c_str());
        return 2;
    }
    fs::create_directories(options.cacheDir, ec);

    eng::Log::AddSink(std::make_shared<eng::StreamLogSink>(stdout, options.quiet ? eng::LogLevel::Warning
                                                                                 : eng::LogLevel::Info));
    if (options.logFile) {
        auto file = guidehost::FileLogSink::Open(*options.logFile);
        if (!file) {
            std::fprintf(stderr, "guide: cannot write the log file %s\n", options.logFile->c_str());
            return 2;
        }
        eng::Log::AddSink(file);
    }

    eng::Engine engine;
    auto& platform = engine.GetPlatform();
    platform.persistentDataPath = fs::absolute(options.dataDir).string();
    platform.cachePath = fs::absolute(options.cacheDir).string();
    platform.platformName = options.platform;
    platform.launchUrl = options.launchUrl;
    engine.GetPrefs().Open(fs::path(platform.persistentDataPath) / "prefs.json");

    AppScenes::Register(engine.Scenes());
    engine.Scenes().LoadScene(AppScenes::kStart);

    eng::FrameRunnerOptions runOptions;
    runOptions.stepSeconds = options.stepSeconds;
    runOptions.realTime = options.realTime;
    if (options.runForSeconds) runOptions.maxSeconds = *options.runForSeconds;
    eng::FrameRunner runner(engine, runOptions);
    auto stop = runner.Run();

    const auto& time = engine.GetTime();
    eng::Log::Info("[HOST] stopped " +
                   std::string(stop == eng::FrameRunnerStop::Quit ? "because the app quit" : "at the time limit") +
                   " after " + std::to_string(time.frameCount) + " frames, " + std::to_string(time.unscaledTime) +
                   " s of virtual time");
    engine.Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = guidehost::ParseHostOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "guide: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(guidehost::HostUsage().c_str(), stdout);
        return 0;
    }
    return RunApp(*options);
}
