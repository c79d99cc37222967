// The AR content download as the app makes it: the content system loads the catalog from the
// reference museum server on loopback, then loads the content root by key, which fetches its
// bundle and dependencies into a cold cache (verified, renamed into place) and opens the entry.
// Against the curl program fetching the same bundles from the same server in the same run.
// Reports both throughputs and their ratio (the content system's share of curl's).

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "BuildPaths.h"
#include "host/common/ScratchDir.h"
#include "host/common/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 4;
constexpr std::uint64_t kBundleBytes = 64ull * 1024 * 1024;
constexpr const char* kRoot = R"({"ImageTargets":[]})";

std::string BundleName(int i) { return std::string("b").append(std::to_string(i)).append(".bundle"); }

// The server with kBundles bundles of random bytes and their catalog under local/StandaloneWindows64.
struct Setup {
    hostcommon::ScratchDir dir;
    std::unique_ptr<hostcommon::ServerProcess> server;
    std::string root;
    std::uint64_t totalBytes = 0;
    std::string error;

    Setup() {
        fs::path folder = dir / "local/StandaloneWindows64";
        fs::create_directories(folder);
        fs::create_directories(dir / "import");
        std::string bundles, deps;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < kBundles; ++i) {
            eng::BundleWriter writer;
            bool ok = writer.Begin(folder / BundleName(i), error) && (i > 0 || writer.AddBytes("ar/root.json", kRoot, error)) &&
                      writer.AddGenerated("video/blob.mp4", kBundleBytes - 4096, [&](std::uint64_t, std::span<std::uint8_t> out) {
                          for (auto& b : out) {
                              state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                              b = static_cast<std::uint8_t>(state);
                          }
                      }, error) && writer.Finish(error);
            if (!ok) return;
            totalBytes += writer.Size();
            bundles += std::string(i ? "," : "") + R"({"name":")" + BundleName(i) + R"(","size":)" +
                       std::to_string(writer.Size()) + R"(,"sha256":")" + writer.Sha256Hex() + R"(","loadPath":"{Root}"})";
            if (i > 0) deps += std::string(i > 1 ? "," : "") + "\"" + BundleName(i) + "\"";
        }
        dir.Write("local/StandaloneWindows64/catalog_muzeum.json",
                  R"({"format":1,"bundles":[)" + bundles +
                      R"(],"assets":[{"key":"ARContent","type":"ContentInfo","bundle":"b0.bundle","entry":"ar/root.json","dependencies":[)" +
                      deps + "]}]}");
        server = std::make_unique<hostcommon::ServerProcess>(
            build_paths::kMuseumServer, dir.path(), std::vector<std::string>{"--db", (dir / "m.db").string(), "--import-dir", (dir / "import").string(),
                                                 "--local-root", (dir / "local").string(), "--quiet"});
        if (!server->Start(error)) return;
        root = "http://127.0.0.1:" + std::to_string(server->port()) + "/StandaloneWindows64";
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// One cold start: a new engine and an empty cache, the catalog, then the content root.
double ContentSystemSeconds(Setup& s) {
    fs::remove_all(s.dir / "cache");
    ::sync();  // what the run before left dirty is not flushed while this one is timed
    eng::Engine engine;
    engine.System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
    auto& content = engine.System<eng::ContentSystem>();
    content.SetSettings({.cacheFolder = (s.dir / "cache").string()});
    content.RegisterPlaceholder("Root", [&] { return s.root; });
    content.InitializeAsync();
    eng::FrameRunner runner(engine, {1.0 / 60.0, false, 600.0});
    auto start = std::chrono::steady_clock::now();
    auto catalog = content.LoadCatalogAsync(s.root + "/catalog_muzeum.json");
    runner.Run([&] { return catalog.IsDone(); });
    if (!catalog.Succeeded()) {
        s.error = "catalog failed: " + catalog.Error();
        return 1;
    }
    if (content.DownloadSize("ARContent") != s.totalBytes) s.error = "the cache was not cold";
    auto op = content.LoadAssetAsync("ARContent", "ContentInfo");
    runner.Run([&] { return op.IsDone(); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!op.Succeeded())
        s.error = "load failed: " + op.Error();
    else if (*op.Result()->bytes != kRoot)
        s.error = "the content root came back wrong";
    else
        content.Release("ARContent");
    return seconds;
}

// `durable`: the files are flushed to the disk before the clock stops, as the cache flushes each
// bundle before it renames it into place.
double CurlSeconds(Setup& s, bool durable) {
    fs::remove_all(s.dir / "curl");
    fs::create_directories(s.dir / "curl");
    ::sync();
    std::string command = "curl -s -f '" + s.root + "/catalog_muzeum.json' -o '" + (s.dir / "curl/catalog.json").string() + "'";
    for (int i = 0; i < kBundles; ++i)
        command += " -o '" + (s.dir / "curl" / BundleName(i)).string() + "' '" + s.root + "/" + BundleName(i) + "'";
    if (durable) {
        command += " && sync";
        for (int i = 0; i < kBundles; ++i) command += " '" + (s.dir / "curl" / BundleName(i)).string() + "'";
    }
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) s.error = std::string("curl failed with ").append(std::to_string(WEXITSTATUS(status)));
    return seconds;
}

void BM_ContentDownloadAgainstCurl(benchmark::State& state) {
    eng::Log::ClearSinks();  // one line per bundle would fill the report
    Setup& s = Shared();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    double content = 0, curl = 0, durable = 0;
    for (auto _ : state) {
        content += ContentSystemSeconds(s);
        curl += CurlSeconds(s, false);
        durable += CurlSeconds(s, true);
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
    }
    const double megabytes = double(s.totalBytes) / 1e6 * double(state.iterations());
    state.counters["bundles_MB"] = double(s.totalBytes) / 1e6;
    state.counters["content_MBps"] = megabytes / content;
    state.counters["curl_MBps"] = megabytes / curl;
    state.counters["curl_sync_MBps"] = megabytes / durable;
    state.counters["ratio"] = curl / content;  // the content system's throughput as a share of curl's
    state.counters["ratio_sync"] = durable / content;  // ... of curl's with its files flushed too
}
BENCHMARK(BM_ContentDownloadAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
