// Start-up and the AR download against reference servers that fail on purpose: visits played by
// the real host program with real museum-server processes, checked by the app's log, the exit
// status (the scenario's own steps check the pages shown) and the bundle cache in the data folder.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/BundleCache.h"
#include "engine/content/ContentCatalog.h"
#include "engine/content/Sha256.h"
#include "host/common/ChildProcess.h"
#include "BuildPaths.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

const char* const kPlatform = "StandaloneWindows64";

fs::path PackedContent() { return build_paths::kDemoContentDir; }
fs::path VisitFile(const std::string& name) {
    return fs::path(museum_test::SourceDir()) / "tests" / "host" / "guide" / "visits" / (name + ".json");
}

std::vector<std::string> GuideArgs(const std::string& visit, const fs::path& dataDir, const fs::path& contentDir) {
    return {"--visit", VisitFile(visit).string(), "--data-dir", dataDir.string(), "--demo-dir",
            museum_test::SourceDir() + "/demo", "--content-dir", contentDir.string()};
}

struct VisitRun {
    int status = -1;
    std::string log;
};

VisitRun RunVisit(const std::string& visit, const fs::path& dataDir, const fs::path& contentDir) {
    VisitRun run;
    fs::path logFile = dataDir.parent_path() / (dataDir.filename().string() + "-" + visit + ".log");
    run.status = hostcommon::ChildProcess::Run(build_paths::kGuideHost, GuideArgs(visit, dataDir, contentDir), logFile, 60);
    run.log = hostcommon::ReadTextFile(logFile);
    return run;
}

eng::ContentCatalog ReadCatalog(const fs::path& contentDir) {
    std::string error;
    fs::path file = contentDir / "local" / kPlatform / "catalog_muzeum.json";
    auto catalog = eng::ContentCatalog::Parse(hostcommon::ReadTextFile(file), file.string(), error);
    EXPECT_TRUE(catalog) << error;
    return catalog ? *catalog : eng::ContentCatalog{};
}

// What the data folder's bundle cache holds, measured against the catalog the servers served.
struct CacheContents {
    std::set<std::string> bundles;     // names of bundles whose file has the catalog's size and hash
    std::vector<std::string> damaged;  // files that are no bundle of the catalog, or do not match it
    std::vector<std::string> parts;    // unfinished downloads
};

CacheContents ReadCache(const fs::path& dataDir, const eng::ContentCatalog& catalog) {
    std::map<std::string, const eng::CatalogBundle*> byFile;
    for (const auto& bundle : catalog.Bundles()) byFile[eng::BundleCache::FileName(bundle)] = &bundle;
    CacheContents contents;
    std::error_code ec;
    for (fs::directory_iterator it(dataDir / "ContentCache", ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        if (file.ends_with(eng::BundleCache::kPartExtension)) {
            contents.parts.push_back(file);
            continue;
        }
        auto found = byFile.find(file);
        std::string error;
        auto digest = eng::Sha256::FileHex(it->path(), error);
        if (found != byFile.end() && digest == found->second->sha256)
            contents.bundles.insert(found->second->name);
        else
            contents.damaged.push_back(file);
    }
    return contents;
}

// Lines must come in this order; `absent` must not be there at all.
void ExpectLog(const std::string& log, const std::vector<std::string>& inOrder,
               const std::vector<std::string>& absent) {
    size_t at = 0;
    for (const auto& line : inOrder) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing (in this order): " << line;
        if (found != std::string::npos) at = found + line.size();
    }
    for (const auto& line : absent) EXPECT_EQ(log.find(line), std::string::npos) << "unexpected: " << line;
}

// Copies of the packed demo content that the servers serve instead of the build's.
enum class Content {
    Packed,     // the build's own
    WrongHash,  // the AR bundle's bytes differ from the catalog's hash, its size does not
    Large,      // repacked with 3 MB more in the AR bundle
};

fs::path PrepareContent(Content kind, const museum_test::ScratchDir& dir) {
    if (kind == Content::Packed) return PackedContent();
    fs::path out = dir / "content";
    if (kind == Content::WrongHash) {
        fs::copy(PackedContent(), out, fs::copy_options::recursive);
        fs::path bundle = out / "local" / kPlatform / "ar_main.bundle";
        std::fstream f(bundle, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(100);
        char c = 0;
        f.get(c);
        f.seekp(100);
        f.put(static_cast<char>(c ^ 0x5a));
        EXPECT_TRUE(f.good()) << bundle;
        return out;
    }
    fs::path source = dir / "content-src";
    fs::copy(fs::path(museum_test::SourceDir()) / "demo" / "content-src", source, fs::copy_options::recursive);
    {
        std::ofstream filler(source / "ar" / "filler.bin", std::ios::binary);
        std::string block(1000, '\0');
        for (int i = 0; i < 3000; ++i) {
            for (size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>((i * 131 + j * 7) & 0xff);
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    int code = hostcommon::ChildProcess::Run(build_paths::kContentPack,
                                            {"--source", source.string(), "--out", (out / "local").string(),
                                             "--platform", kPlatform},
                                            dir / "pack.log", 30);
    EXPECT_EQ(code, 0) << hostcommon::ReadTextFile(dir / "pack.log");
    return out;
}

struct FaultCase {
    const char* name;
    const char* visit;
    Content content;
    std::vector<std::string> logInOrder;
    std::vector<std::string> logAbsent;
    std::set<std::string> cached;  // bundles in the cache after the visit
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name << " (" << c.visit << ".json)"; }

class FaultyServerVisitTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyServerVisitTest, TheVisitReachesItsOutcomeAndTheCacheHoldsOnlyGoodBundles) {
    const FaultCase& c = GetParam();
    museum_test::ScratchDir dir;
    fs::path content = PrepareContent(c.content, dir);
    fs::path data = dir / "data";
    VisitRun run = RunVisit(c.visit, data, content);
    // The scenario's own steps check the pages; its end means they were all seen.
    ASSERT_EQ(run.status, 0) << run.log;
    ExpectLog(run.log, c.logInOrder, c.logAbsent);
    EXPECT_EQ(run.log.find("[error] [VISIT]"), std::string::npos) << run.log;

    CacheContents cache = ReadCache(data, ReadCatalog(content));
    EXPECT_EQ(cache.bundles, c.cached);
    EXPECT_TRUE(cache.damaged.empty()) << cache.damaged.front();
    EXPECT_TRUE(cache.parts.empty()) << cache.parts.front();
}

const std::vector<std::string> kNoUi = {"[INIT] Start UI", "OnSceneLoaded: UI"};
const std::vector<std::string> kNoShell = {"[ContentStreamingManager] Successfully downloaded",
                                           "[UI] The app shell is shown"};

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyServerVisitTest,
    testing::Values(
        FaultCase{"ConnectionsDropped", "no-connection", Content::Packed,
                  {"[HOST] the local server injects 1 fault(s)", "[INIT] Cannot initialize remote config",
                   "[INIT] Couldn't initialize config and local server is not available => no internet error"},
                  kNoUi, {}},
        FaultCase{"ServersNotRunning", "servers-down", Content::Packed,
                  {"[INIT] Cannot initialize remote config",
                   "[INIT] Couldn't initialize config and local server is not available => no internet error"},
                  kNoUi, {}},
        FaultCase{"CatalogFailsOnBothServers", "catalog-fails", Content::Packed,
                  {"[FCD] Ping result received: Available", "[FCD] Failed to load catalog from local server, trying remote",
                   "[FCD] Failed to load catalog from both local and remote servers => internet fault",
                   "[INIT] Addressables cannot be initialized", "OnSceneLoaded: UI",
                   "[INIT] Init done with error: NoInternet", "In Museum = True"},
                  {"[INIT] Start AR", "[Content] Downloading"}, {}},
        FaultCase{"LocalServerDownTheCloudServes", "local-down", Content::Packed,
                  {"[FCD] Ping result received: Unavailable", "[FCD] Failed to load catalog from local server, trying remote",
                   "[FCD] Catalog successfully loaded", "Initializing with url: https://127.0.0.1:", "In Museum = False",
                   "[INIT] Start AR",
                   "[Content] Downloading the bundle ar_main.bundle from https://brodec-museum.cdn.test/client_api/",
                   "[UI] The app shell is shown"},
                  {"[INIT] Init done with error", "download failed"}, {"ar_main.bundle", "shared.bundle"}},
        FaultCase{"BundleCutShort", "truncated-bundle", Content::Packed,
                  {"[HOST] the local server injects no faults", "[INIT] Init process done successfully",
                   "[HOST] the local server injects 1 fault(s)",
                   "[Content] the bundle ar_main.bundle cannot be downloaded from http://127.0.0.1:",
                   "download failed"},
                  kNoShell, {"shared.bundle"}},
        FaultCase{"BundleWithTheWrongHash", "bundle-rejected", Content::WrongHash,
                  {"[Content] Downloading the bundle ar_main.bundle from http://127.0.0.1:",
                   "the bundle ar_main.bundle does not match the catalog: its SHA-256 is ", "download failed"},
                  kNoShell, {"shared.bundle"}},
        FaultCase{"NotEnoughFreeSpace", "no-space", Content::Large,
                  {"[INIT] Start AR",
                   "Checking available space. Space available: 2 MB, download size: 3 MB, overmeasure factor: 1.3"},
                  {"[Content] Downloading", "download failed", "[UI] The app shell is shown"}, {}}),
    [](const testing::TestParamInfo<FaultCase>& paramInfo) { return std::string(paramInfo.param.name); });

// Waits (at most 30 s of wall time) until `done` holds.
template <class Condition>
bool WaitFor(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(KilledHostTest, AHostKilledDuringABundleDownloadLeavesNoDamagedEntryAndTheNextStartFetchesItAgain) {
    museum_test::ScratchDir dir;
    fs::path data = dir / "data";
    const eng::ContentCatalog catalog = ReadCatalog(PackedContent());
    const eng::CatalogBundle* ar = catalog.FindBundle("ar_main.bundle");
    const eng::CatalogBundle* shared = catalog.FindBundle("shared.bundle");
    ASSERT_TRUE(ar && shared);
    const fs::path cacheDir = data / "ContentCache";
    const fs::path part = cacheDir / (eng::BundleCache::FileName(*ar) + std::string(eng::BundleCache::kPartExtension));

    // The host in a process group of its own, so that a kill takes its servers down with it, as if
    // the phone's system ended the app and the servers were somewhere else.
    hostcommon::ChildProcess host;
    host.UseOwnProcessGroup();
    fs::path firstLog = dir / "first.log";
    ASSERT_TRUE(host.Start(build_paths::kGuideHost, GuideArgs("download-stalls", data, PackedContent()), firstLog));
    // The server holds the AR bundle back for a minute; the other bundle of the AR content comes.
    bool underWay = WaitFor([&] {
        return hostcommon::ReadTextFile(firstLog).find("[Content] Downloading the bundle ar_main.bundle") !=
                   std::string::npos &&
               fs::exists(cacheDir / eng::BundleCache::FileName(*shared));
    });
    ASSERT_TRUE(underWay) << hostcommon::ReadTextFile(firstLog);
    EXPECT_EQ(host.KillGroup(), 128 + SIGKILL);
    std::string first = hostcommon::ReadTextFile(firstLog);
    EXPECT_EQ(first.find("[ContentStreamingManager] Successfully downloaded"), std::string::npos) << first;
    CacheContents afterKill = ReadCache(data, catalog);
    EXPECT_EQ(afterKill.bundles, std::set<std::string>{"shared.bundle"});
    EXPECT_TRUE(afterKill.damaged.empty()) << afterKill.damaged.front();
    // The app stores a bundle once its whole body has come, so the kill may find no file begun;
    // a kill inside that short write leaves half a ".part" file, and so the next start gets one.
    if (!fs::exists(part)) {
        std::string bytes = hostcommon::ReadTextFile(PackedContent() / "local" / kPlatform / "ar_main.bundle");
        std::ofstream(part, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }

    VisitRun second = RunVisit("after-kill", data, PackedContent());
    ASSERT_EQ(second.status, 0) << second.log;
    ExpectLog(second.log,
              {"[INIT] Start AR", "[Content] Downloading the bundle ar_main.bundle from http://127.0.0.1:",
               "[ContentStreamingManager] Successfully downloaded", "[UI] The app shell is shown"},
              {"is damaged", "[Content] Downloading the bundle shared.bundle"});
    CacheContents cache = ReadCache(data, catalog);
    EXPECT_EQ(cache.bundles, (std::set<std::string>{"ar_main.bundle", "shared.bundle"}));
    EXPECT_TRUE(cache.damaged.empty()) << cache.damaged.front();
    EXPECT_TRUE(cache.parts.empty()) << cache.parts.front();
}

// An unfinished download of a bundle version that is never fetched again must not stay on the
// device for good: the content system deletes leftovers when it sets up its cache.
TEST(KilledHostTest, AnUnfinishedDownloadOfAnOlderBundleVersionIsDeletedAtTheNextStart) {
    museum_test::ScratchDir dir;
    fs::path data = dir / "data";
    const eng::ContentCatalog catalog = ReadCatalog(PackedContent());
    const eng::CatalogBundle* ar = catalog.FindBundle("ar_main.bundle");
    ASSERT_TRUE(ar);
    eng::CatalogBundle older = *ar;
    older.sha256 = std::string(64, '0');
    fs::create_directories(data / "ContentCache");
    const fs::path stale =
        data / "ContentCache" / (eng::BundleCache::FileName(older) + std::string(eng::BundleCache::kPartExtension));
    std::ofstream(stale, std::ios::binary) << std::string(5000, 'x');

    VisitRun run = RunVisit("local-down", data, PackedContent());
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("[Content] Deleted 1 unfinished bundle download(s)"), std::string::npos);
    EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
