// Peak memory of loading one small asset by key out of a cached 500 MB bundle through the content
// system: the bundle is hashed in pieces once, then read in place (its index, then the one entry by
// offset), so the process's peak resident size (getrusage ru_maxrss) may grow by less than the
// asset's size plus 16 MB.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>

#include "engine/content/BundleCache.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "host/common/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kBlobBytes = 500ull * 1000 * 1000;
constexpr std::uint64_t kSlackBytes = 16ull * 1024 * 1024;

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The resident size now; the peak is set back to it where the kernel allows ("5" into
// clear_refs), so that the packing of the bundle above does not hide the load's own peak.
long ResetPeakKilobytes() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_SmallAssetFromLargeBundle(benchmark::State& state) {
    hostcommon::ScratchDir dir;
    std::string error;
    const std::string asset = "{\"ImageTargets\":[" + std::string(64 * 1024, ' ') + "]}";

    // A cached 500 MB bundle: the blob first, so the small entry lies behind it.
    eng::CatalogBundle bundle{"big.bundle", 0, "", "{Root}"};
    fs::path temp = dir / "big.tmp";
    eng::BundleWriter writer;
    bool ok = writer.Begin(temp, error) &&
              writer.AddGenerated("video/blob.mp4", kBlobBytes,
                                  [](std::uint64_t offset, std::span<std::uint8_t> out) {
                                      for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t(offset + i);
                                  }, error) &&
              writer.AddBytes("ar/root.json", asset, error) && writer.Finish(error);
    if (!ok) {
        state.SkipWithError(error.c_str());
        return;
    }
    bundle.sizeBytes = writer.Size();
    bundle.sha256 = writer.Sha256Hex();
    fs::create_directories(dir / "cache");
    fs::rename(temp, dir / "cache" / eng::BundleCache::FileName(bundle));
    std::string text = R"({"format":1,"bundles":[{"name":"big.bundle","size":)" + std::to_string(bundle.sizeBytes) +
                       R"(,"sha256":")" + bundle.sha256 +
                       R"(","loadPath":"{Root}"}],"assets":[{"key":"ARContent","type":"ContentInfo","bundle":"big.bundle","entry":"ar/root.json"}]})";
    fs::path catalogFile = dir.Write("catalog.json", text);

    eng::Log::ClearSinks();
    eng::Engine engine;
    auto& content = engine.System<eng::ContentSystem>();
    content.SetSettings({.cacheFolder = (dir / "cache").string()});
    // No server: the bundle is cached, so nothing may be fetched.
    content.RegisterPlaceholder("Root", [] { return std::string("http://127.0.0.1:9/none"); });
    content.InitializeAsync();
    auto catalog = content.LoadCatalogAsync("file://" + catalogFile.string());
    eng::FrameRunner(engine, {1.0 / 60.0, false, 60.0}).Run([&] { return catalog.IsDone(); });
    if (!catalog.Succeeded() || content.DownloadSize("ARContent") != 0u) {
        state.SkipWithError(("the catalog or the cached bundle is not usable: " + catalog.Error()).c_str());
        return;
    }

    long before = 0, after = 0;
    for (auto _ : state) {
        // Growth over the resident size before the load: an upper bound of what the load added.
        before = ResetPeakKilobytes();
        auto op = content.LoadAssetAsync("ARContent", "ContentInfo");
        eng::FrameRunner(engine, {1.0 / 60.0, false, 60.0}).Run([&] { return op.IsDone(); });
        after = PeakKilobytes();
        if (!op.Succeeded()) {
            state.SkipWithError(op.Error().c_str());
            return;
        }
        if (*op.Result()->bytes != asset) {
            state.SkipWithError("the asset came back wrong");
            return;
        }
        content.Release("ARContent");
    }
    const double growth = double(after - before) * 1024;
    const double limit = double(asset.size() + kSlackBytes);
    state.counters["bundle_MB"] = double(bundle.sizeBytes) / 1e6;
    state.counters["asset_kB"] = double(asset.size()) / 1024;
    state.counters["peak_growth_kB"] = growth / 1024;
    state.counters["limit_kB"] = limit / 1024;
    state.counters["within_limit"] = growth < limit ? 1 : 0;
}
// One run: ru_maxrss is the peak of the whole process, so only the first load says anything.
BENCHMARK(BM_SmallAssetFromLargeBundle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
