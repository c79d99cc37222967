// Bundle downloads from the reference museum server through the content system's downloader,
// against the curl program fetching the same bundles in the same run. Reports both throughputs
// and their ratio (the downloader's share of curl's).

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/content/BundleStore.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 4;
constexpr std::uint64_t kBundleBytes = 64ull * 1024 * 1024;

// The server with kBundles bundles of random bytes under local/StandaloneWindows64.
struct Setup {
    museum_test::ScratchDir dir;
    std::unique_ptr<museum_test::ServerProcess> server;
    std::shared_ptr<const eng::ContentCatalog> catalog;
    std::string root;
    std::string error;

    Setup() {
        fs::path folder = dir / "local/StandaloneWindows64";
        fs::create_directories(folder);
        fs::create_directories(dir / "import");
        std::string bundles, deps;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < kBundles; ++i) {
            std::string name = std::string("b").append(std::to_string(i)).append(".bundle");
            eng::BundleWriter writer;
            bool ok = writer.Begin(folder / name, error) &&
                      writer.AddGenerated("data.bin", kBundleBytes - 1536, [&](std::uint64_t, std::span<std::uint8_t> out) {
                          for (auto& b : out) {
                              state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                              b = static_cast<std::uint8_t>(state);
                          }
                      }, error) && writer.Finish(error);
            if (!ok) return;
            bundles += std::string(i ? "," : "") + R"({"name":")" + name + R"(","size":)" + std::to_string(writer.Size()) +
                       R"(,"sha256":")" + writer.Sha256Hex() + R"(","loadPath":"{Root}"})";
            if (i > 0) deps += std::string(i > 1 ? "," : "") + "\"" + name + "\"";
        }
        std::string text = R"({"format":1,"bundles":[)" + bundles +
                           R"(],"assets":[{"key":"All","type":"TextAsset","bundle":"b0.bundle","entry":"data.bin","dependencies":[)" +
                           deps + "]}]}";
        auto parsed = eng::ContentCatalog::Parse(text, "bench", error);
        if (!parsed) return;
        catalog = std::make_shared<const eng::ContentCatalog>(std::move(*parsed));
        server = std::make_unique<museum_test::ServerProcess>(
            dir.path(), std::vector<std::string>{"--db", (dir / "m.db").string(), "--import-dir", (dir / "import").string(),
                                                 "--local-root", (dir / "local").string(), "--quiet"});
        if (!server->Start(error)) return;
        root = "http://127.0.0.1:" + std::to_string(server->port()) + "/StandaloneWindows64/";
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

double StoreSeconds(Setup& s) {
    fs::remove_all(s.dir / "cache");
    eng::Engine engine;
    eng::BundleStoreSettings settings;
    settings.cacheFolder = s.dir / "cache";
    eng::BundleStore store(engine, settings, [&](const eng::CatalogBundle& b, std::string&) {
        return std::optional<std::string>(s.root + b.name);
    });
    auto start = std::chrono::steady_clock::now();
    auto op = store.DownloadAsync(s.catalog, *s.catalog->FindAsset("All"));
    eng::FrameRunner(engine, {1.0 / 60.0, false, 600.0}).Run([&] { return op.IsDone(); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!op.Succeeded()) s.error = "download failed: " + op.Error();
    return seconds;
}

double CurlSeconds(Setup& s) {
    fs::remove_all(s.dir / "curl");
    fs::create_directories(s.dir / "curl");
    std::string command = "curl -s -f";
    for (int i = 0; i < kBundles; ++i) {
        std::string name = std::string("b").append(std::to_string(i)).append(".bundle");
        command += " -o '" + (s.dir / "curl" / name).string() + "' '" + s.root + name + "'";
    }
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) s.error = std::string("curl failed with ").append(std::to_string(WEXITSTATUS(status)));
    return seconds;
}

void BM_BundleDownloadAgainstCurl(benchmark::State& state) {
    eng::Log::ClearSinks();  // one line per bundle would fill the report
    Setup& s = Shared();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    double store = 0, curl = 0;
    for (auto _ : state) {
        store += StoreSeconds(s);
        curl += CurlSeconds(s);
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
    }
    const double megabytes = double(kBundles * kBundleBytes) / 1e6 * double(state.iterations());
    state.counters["store_MBps"] = megabytes / store;
    state.counters["curl_MBps"] = megabytes / curl;
    state.counters["ratio"] = curl / store;  // the downloader's throughput as a share of curl's
}
BENCHMARK(BM_BundleDownloadAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
