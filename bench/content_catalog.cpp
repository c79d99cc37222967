// Cost of the content system's readers: parsing a large catalog, indexing a bundle with many
// entries, and reading one small entry from a large bundle (read in place, so independent of the
// bundle's size).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/BundleArchive.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentCatalog.h"

namespace {

namespace fs = std::filesystem;

// The JSON is joined by hand with no escaping, so anything added here must already be valid inside
// a JSON string. Asset i belongs to bundle i % bundles: with 100 bundles, asset 250 names b50.
// That makes at least one bundle a precondition whenever there are assets. Each asset also depends
// on b0, even those that lie in b0.
std::string Catalog(int bundles, int assets) {
    std::string text = R"({"format":1,"bundles":[)";
    for (int i = 0; i < bundles; ++i) {
        if (i) text += ",";
        // 64 characters is the length of a SHA-256 digest in hex; the text is only parsed here, so
        // no bundle has to match it.
        text += R"({"name":"b)" + std::to_string(i) + R"(.bundle","size":123456,"sha256":")" + std::string(64, 'a') +
                R"(","loadPath":"{FlexibleContentDelivery.FlexiblePath}"})";
    }
    text += R"(],"assets":[)";
    for (int i = 0; i < assets; ++i) {
        if (i) text += ",";
        text += R"({"key":"Key )" + std::to_string(i) + R"(","type":"TextAsset","bundle":"b)" +
                std::to_string(i % bundles) + R"(.bundle","entry":"folder/entry)" + std::to_string(i) +
                R"(.json","dependencies":["b0.bundle"]})";
    }
    return text + "]}";
}

void BM_ParseCatalog(benchmark::State& state) {
    // One bundle for every ten assets: Arg(1000) gives 100 bundles. An argument below 10 would
    // round down to none and divide by zero in Catalog.
    std::string text = Catalog(static_cast<int>(state.range(0)) / 10, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        auto catalog = eng::ContentCatalog::Parse(text, "bench", error);
        benchmark::DoNotOptimize(catalog);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCatalog)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The file has a fixed name in the temp folder, and the caller removes it when its loop is done.
fs::path WriteBundle(const std::string& name, int entries, std::size_t entryBytes) {
    fs::path path = fs::temp_directory_path() / name;
    eng::BundleWriter writer;
    std::string error;
    std::string bytes(entryBytes, 'x');
    writer.Begin(path, error);
    for (int i = 0; i < entries; ++i) writer.AddBytes("assets/entry" + std::to_string(i) + ".bin", bytes, error);
    // Added last, so it lies behind the large entries; BM_ReadSmallEntry asks for it by this name.
    writer.AddBytes("small.json", "{}", error);
    writer.Finish(error);
    return path;
}

void BM_OpenBundle(benchmark::State& state) {
    fs::path path = WriteBundle("bench_open.bundle", static_cast<int>(state.range(0)), 100);
    for (auto _ : state) {
        std::string error;
        // Opening sits inside the loop because it is the work measured, over 101 and 2001 entries
        // of at most 100 bytes.
        auto bundle = eng::BundleArchive::Open(path, error);
        benchmark::DoNotOptimize(bundle);
    }
    fs::remove(path);
}
BENCHMARK(BM_OpenBundle)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ReadSmallEntry(benchmark::State& state) {
    // A few large entries before the small one: the bundle is state.range(0) MiB.
    fs::path path = WriteBundle("bench_read.bundle", static_cast<int>(state.range(0)), 1024 * 1024);
    std::string error;
    // Opened once before the loop, so the timing covers the lookup and read alone.
    auto bundle = eng::BundleArchive::Open(path, error);
    for (auto _ : state) {
        auto bytes = bundle->Read("small.json", error);
        benchmark::DoNotOptimize(bytes);
    }
    fs::remove(path);
}
// The larger case puts 64 times the data ahead of the same two-byte entry; close times for both
// show that the size does not matter.
BENCHMARK(BM_ReadSmallEntry)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
