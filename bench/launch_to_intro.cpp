// The launch as a visitor meets it: wall time from a fresh engine with the start scene built to
// the intro's first stage, frames run with the fixed step, the local server and the cloud running
// as museum-server processes on loopback. Each launch starts from an empty data folder, so the
// configuration, the catalog and the tables are fetched every time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "BuildPaths.h"
#include "app/screens/IntroStage.h"
#include "app/screens/UI_Intro.h"
#include "app/foundation/DI.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "host/guide/AppLaunch.h"
#include "host/guide/DemoServers.h"

namespace {

namespace fs = std::filesystem;

// Counts the errors of the launches and the catalogs they loaded from the local server: a launch
// with an error, or one that did not reach the servers, is no measurement.
class ProblemCount final : public eng::LogSink {
public:
    void Write(eng::LogLevel level, std::string_view text) override {
        if (text == "[FCD] Ping result received: Available") ++localServerAnswers;
        if (text == "[FCD] Catalog successfully loaded") ++catalogs;
        if (level == eng::LogLevel::Error) {
            ++errors;
            if (first.empty()) first = text;
        }
    }
    int errors = 0;
    int localServerAnswers = 0;
    int catalogs = 0;
    std::string first;
};

struct Servers {
    fs::path root = fs::temp_directory_path() / ("launch-bench-" + std::to_string(::getpid()));
    std::unique_ptr<guidehost::DemoServers> servers;
    std::string error;

    Servers() {
        fs::remove_all(root);
        guidehost::DemoServerSettings settings;
        settings.serverBinary = build_paths::kMuseumServer;
        settings.demoDir = build_paths::kDemoDir;
        settings.contentDir = build_paths::kDemoContentDir;
        settings.workDir = root / "servers";
        servers = std::make_unique<guidehost::DemoServers>(settings);
        if (servers->Prepare(error) && servers->SetRole("local", true, error)) servers->SetRole("cloud", true, error);
    }
    ~Servers() {
        servers.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Servers& Shared() {
    static Servers servers;
    return servers;
}

void BM_LaunchToIntro(benchmark::State& state) {
    auto& shared = Shared();
    if (!shared.error.empty()) {
        state.SkipWithError(("the servers did not start: " + shared.error).c_str());
        return;
    }
    auto problems = std::make_shared<ProblemCount>();
    eng::Log::AddSink(problems);
    double virtualSeconds = 0;
    double frames = 0;
    int launches = 0;
    for (auto _ : state) {
        fs::path data = shared.root / "data";
        fs::remove_all(data);
        fs::create_directories(data / "cache");

        auto start = std::chrono::steady_clock::now();
        bool reached = false;
        {
            eng::Engine engine;
            guidehost::ConfigurePlatform(engine, {data, data / "cache", "StandaloneWindows64", std::nullopt});
            guidehost::ConnectDemoServers(engine, *shared.servers, data);
            guidehost::LoadStartScene(engine, build_paths::kDemoDir);
            eng::FrameRunnerOptions options;
            options.maxSeconds = 60;
            eng::FrameRunner runner(engine, options);
            runner.Run([&] {
                auto* intro = DI::TryGet<UI_Intro>();
                return intro && intro->currentStage != IntroStage::AwaitInitialization;
            });
            auto* intro = DI::TryGet<UI_Intro>();
            reached = intro && intro->currentStage == IntroStage::Initialized;
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            virtualSeconds = engine.GetTime().unscaledTime;
            frames = static_cast<double>(engine.GetTime().frameCount);
            engine.Shutdown();
        }
        ++launches;
        if (!reached || problems->errors > 0 || problems->catalogs != launches ||
            problems->localServerAnswers != launches) {
            state.SkipWithError(("the launch did not reach the intro through the servers: " + problems->first).c_str());
            break;
        }
    }
    eng::Log::RemoveSink(problems);
    state.counters["virtual_s"] = virtualSeconds;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_LaunchToIntro)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
