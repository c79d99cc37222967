/*
 * Runs a BundleStore against a loopback HTTP server and checks what it downloads, caches, opens
 * and lets go. SetUp packs two bundles into the server's folder and notes their sizes and hashes;
 * Catalog puts those into catalog JSON, and the tests load keys from it, then look at the result,
 * the server's request log and the names in the cache folder. A test starts with PREPARE, because
 * the root URL and the catalog depend on what SetUp made. Operations move forward only as Wait
 * turns engine frames, while the handler fills the request log from the server's side, so that log
 * sits behind a mutex.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "engine/content/BundleStore.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/Sha256.h"
#include "engine/core/FrameRunner.h"
#include "engine/image/ImageCodec.h"
#include "engine/native/NativeServices.h"
#include "tests/support/EngineFixture.h"
#include "host/guide/ChildProcess.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

using guidehost::ReadTextFile;

// Binary mode keeps the bytes as given, and a file already there is replaced whole. The stream
// closes on return, so a request or a store started afterwards sees the complete file.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Builds a complete PCM WAV file in memory: a 24-byte format chunk, then the samples. The byte
// rate and the block size follow from two bytes a sample, so mono at 8000 Hz gives 16000 bytes a
// second and blocks of 2.
std::string Wav16(int channels, int rate, const std::vector<std::int16_t>& samples) {
    // Appends the low n bytes of v, lowest first, as RIFF numbers are stored: 8000 (0x1f40) in
    // four bytes goes out as 40 1f 00 00.
    auto put = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xff);
    };
    std::string fmt = "fmt ";
    put(fmt, 16, 4);
    put(fmt, 1, 2);
    put(fmt, std::uint32_t(channels), 2);
    put(fmt, std::uint32_t(rate), 4);
    put(fmt, std::uint32_t(rate * channels * 2), 4);
    put(fmt, std::uint32_t(channels * 2), 2);
    put(fmt, 16, 2);
    std::string data = "data";
    put(data, std::uint32_t(samples.size() * 2), 4);
    // A negative sample goes out in two's complement: -1000 becomes 64536 (0xfc18), written as 18
    // fc.
    for (std::int16_t v : samples) put(data, static_cast<std::uint16_t>(v), 2);
    std::string out = "RIFF";
    // The RIFF length leaves out the "RIFF" word and the length itself. Four samples give 4 + 24 +
    // 16 = 44 in a file of 52 bytes.
    put(out, std::uint32_t(4 + fmt.size() + data.size()), 4);
    return out + "WAVE" + fmt + data;
}

// Four pixels of four bytes hold 0, 10, 20 up to 150. No value wraps and no two are equal, so a
// swapped channel or pixel would show after decoding.
std::string Png2x2() {
    eng::Image image(2, 2, eng::PixelFormat::Rgba32);
    for (std::size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<std::uint8_t>(i * 10);
    auto bytes = eng::ImageCodec::EncodePng(image);
    return std::string(bytes.begin(), bytes.end());
}

const std::string kVideo = "\x00\x00\x00\x18" "ftypmp42 not really a film";

// Two bundles on a loopback server: ar_main.bundle with one entry of each kind, and
// shared.bundle, which the content root depends on.
class BundleStoreTest : public test::EngineFixture {
protected:
    // The bundles are packed first, as Pack fills the sizes and hashes that Catalog quotes later.
    // The store can be made before root has its URL, because its resolver reads root only when it
    // is called.
    void SetUp() override {
        fs::create_directories(dir / "server");
        Pack("ar_main.bundle", {{"ar/root.json", R"({"ImageTargets":[{"name":"Clock"}]})"},
                                {"texts/hello.txt", "Ahoj"},
                                {"pictures/dot.png", Png2x2()},
                                {"audio/intro.wav", Wav16(1, 8000, {0, 1000, -1000, 32767})},
                                {"video/intro.mp4", kVideo},
                                {"broken.json", "{\"a\":"},
                                {"big.bin", std::string(20000, 'z')}});
        Pack("shared.bundle", {{"shared/style.json", "{}"}});
        // Logs the bundle name, a blank and the Range header. A GET without that header therefore
        // leaves "shared.bundle " with the blank at its end, which the range test looks for. The
        // log entry comes before the file check, so a request answered with 404 counts too.
        server.Server().Get(R"(/b/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The inner block lets go of the lock before the file is read, so Requests waits
                // for no disk access.
                std::lock_guard lock(mutex);
                requests.push_back(request.matches[1].str() + " " + request.get_header_value("Range"));
            }
            fs::path file = dir / "server" / request.matches[1].str();
            if (!fs::exists(file)) {
                response.status = 404;
                return;
            }
            // The file is read anew for each request, which lets a test swap it between downloads.
            // The whole content is set even for a range request: cpp-httplib cuts the body to the
            // Range header itself.
            response.set_content(ReadTextFile(file), "application/octet-stream");
        });
        server.Start();
        MakeStore();
    }

    // A failed ASSERT leaves only Pack, not SetUp, but GoogleTest then skips the test body because
    // a fatal failure was recorded during SetUp.
    void Pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        eng::BundleWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Begin(dir / "server" / name, error)) << error;
        for (const auto& [entry, bytes] : entries) ASSERT_TRUE(writer.AddBytes(entry, bytes, error)) << error;
        ASSERT_TRUE(writer.Finish(error)) << error;
        // Taken after Finish, when the bundle is complete. The catalog repeats these two values,
        // so a served file changed afterwards no longer matches it.
        sizes[name] = writer.Size();
        hashes[name] = writer.Sha256Hex();
    }

    // Pastes the JSON together without escaping, so keys and names here must hold no quotes or
    // backslashes. "Missing" names an entry that was never packed and "Mesh" a type the store
    // refuses; the catalog still parses with both, and they fail only when loaded.
    std::shared_ptr<const eng::ContentCatalog> Catalog() {
        auto bundle = [&](const std::string& name) {
            return R"({"name":")" + name + R"(","size":)" + std::to_string(sizes[name]) + R"(,"sha256":")" +
                   hashes[name] + R"(","loadPath":"{Root}"})";
        };
        // Each asset lives in ar_main.bundle and depends on shared.bundle, so loading a single key
        // needs both. The counts of 2 in the tests come from this.
        auto asset = [](const std::string& key, const std::string& type, const std::string& entry) {
            return R"({"key":")" + key + R"(","type":")" + type + R"(","bundle":"ar_main.bundle","entry":")" + entry +
                   R"(","dependencies":["shared.bundle"]})";
        };
        std::string text = R"({"format":1,"bundles":[)" + bundle("ar_main.bundle") + "," + bundle("shared.bundle") +
                           R"(],"assets":[)" + asset("ARContent", "ContentInfo", "ar/root.json") + "," +
                           asset("Hello", "TextAsset", "texts/hello.txt") + "," +
                           asset("Dot", "Texture2D", "pictures/dot.png") + "," +
                           asset("N CZ", "AudioClip", "audio/intro.wav") + "," +
                           asset("Film", "VideoClip", "video/intro.mp4") + "," +
                           asset("Broken", "ContentInfo", "broken.json") + "," +
                           asset("Missing", "TextAsset", "nothing.txt") + "," +
                           asset("Mesh", "Mesh", "ar/root.json") + "]}";
        std::string error;
        auto catalog = eng::ContentCatalog::Parse(text, "test", error);
        EXPECT_TRUE(catalog) << error;
        return std::make_shared<const eng::ContentCatalog>(std::move(*catalog));
    }

    // Drops the old store before making the new one, so two never work on the cache folder at
    // once. The folder itself is left alone, which lets a test act out a restart. The default
    // range of 1 MiB is larger than either bundle, so each comes in one GET.
    void MakeStore(std::uint64_t rangeBytes = 1 << 20) {
        store.reset();
        eng::BundleStoreSettings settings;
        settings.cacheFolder = cacheFolder;
        settings.download.rangeBytes = rangeBytes;
        // Captures the fixture and not the value of root, so a root set after the store was made,
        // as PREPARE does, takes effect at the next call.
        store = std::make_unique<eng::BundleStore>(*engine, settings,
                                                   [this](const eng::CatalogBundle& b, std::string&) {
                                                       return std::optional<std::string>(root + b.name);
                                                   });
    }

    // Frames of 1/60 s that wait for the network, for at most 30 s of engine time.
    template <class Op>
    void Wait(const Op& op) {
        eng::FrameRunner runner(*engine, {kStep, false, 30.0});
        runner.Run([&] { return op.IsDone(); });
        // On a timeout this leaves only Wait: Load still returns the unfinished operation, and the
        // checks of the test run on.
        ASSERT_TRUE(op.IsDone());
    }

    // The key must be in the catalog, as the pointer from FindAsset is followed unchecked. A
    // successful load takes a reference on the asset; tests that do not count references leave it
    // to the store's end.
    eng::AssetLoadOperation Load(const std::string& key) {
        auto op = store->LoadAsync(catalog, *catalog->FindAsset(key));
        Wait(op);
        return op;
    }

    // Returns a copy made under the lock, so the caller can walk it while the server goes on
    // logging.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }
    // Sorted, because a directory iterator promises no order. The cache folder must exist, or the
    // iterator throws.
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(cacheFolder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Replaces the disk service of the engine, not of one store, so the figure stays in force
    // through MakeStore until the next call.
    void SetFreeBytes(std::uint64_t bytes) {
        engine->System<eng::NativeServices>().SetDisk(std::make_unique<eng::FixedDiskSpace>(bytes));
    }
    // What any key here costs with an empty cache, since each asset needs both bundles.
    std::uint64_t Total() { return sizes["ar_main.bundle"] + sizes["shared.bundle"]; }

    // Must stay above cacheFolder, whose initialiser uses it: members are built in the order they
    // are declared.
    museum_test::ScratchDir dir;
    fs::path cacheFolder = dir / "ContentCache";
    test::TestHttpServer server;
    // The bundle name is appended to it directly, so a value must end with its own slash.
    std::string root = "";
    std::map<std::string, std::uint64_t> sizes;
    std::map<std::string, std::string> hashes;
    // Guards requests, which the server's handler appends to while the test reads.
    std::mutex mutex;
    std::vector<std::string> requests;
    std::shared_ptr<const eng::ContentCatalog> catalog;
    std::unique_ptr<eng::BundleStore> store;

    // The store was given the engine by reference, so it goes while the engine, the server and the
    // scratch folder still stand.
    void TearDown() override { store.reset(); }

public:
    BundleStoreTest() = default;
};

// The catalog needs the bundles' sizes, known after SetUp packed them.
#define PREPARE()                          \
    root = server.Url("/b/");              \
    catalog = Catalog();                   \
    ASSERT_TRUE(catalog)

TEST_F(BundleStoreTest, LoadsEachKindOfAssetByKey) {
    // A macro and not a method, so that the ASSERT_TRUE inside it returns from the test body
    // itself.
    PREPARE();
    auto content = Load("ARContent");
    ASSERT_TRUE(content.Succeeded()) << content.Error();
    const auto* json = (*content.Result())->As<nlohmann::json>();
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["ImageTargets"][0]["name"], "Clock");

    auto text = Load("Hello");
    ASSERT_TRUE(text.Succeeded());
    EXPECT_EQ((*text.Result())->As<eng::TextAsset>()->text, "Ahoj");

    auto picture = Load("Dot");
    ASSERT_TRUE(picture.Succeeded()) << picture.Error();
    const auto* image = (*picture.Result())->As<eng::Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 2);
    // Byte 5 lies in the second pixel, as a pixel takes four bytes. It went in as 5 * 10 = 50, and
    // PNG is lossless, so it must come back exactly.
    EXPECT_EQ(image->Pixels()[5], 50);

    auto audio = Load("N CZ");
    ASSERT_TRUE(audio.Succeeded()) << audio.Error();
    const auto* clip = (*audio.Result())->As<eng::AudioClip>();
    EXPECT_EQ(clip->sampleRate, 8000);
    // A negative value and the largest positive one would show a lost sign or swapped bytes.
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{0, 1000, -1000, 32767}));

    auto film = Load("Film");
    ASSERT_TRUE(film.Succeeded()) << film.Error();
    const auto* video = (*film.Result())->As<eng::VideoClip>();
    ASSERT_TRUE(video);
    std::string bytes(kVideo.size(), '\0');
    ASSERT_TRUE(video->Read(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(bytes, kVideo);
    EXPECT_FALSE(video->Read(1, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));

    // Both bundles came once, whole; every later load read the cache.
    EXPECT_EQ(Requests().size(), 2u);
    // Five assets were loaded, yet the two bundles are open once each: loads from the same bundle
    // share it.
    EXPECT_EQ(store->OpenBundleCount(), 2u);
}

TEST_F(BundleStoreTest, DownloadSizeCountsWhatIsNotCachedAndProgressCountsBytes) {
    PREPARE();
    const auto& asset = *catalog->FindAsset("ARContent");
    EXPECT_EQ(store->DownloadSize(*catalog, asset), Total());
    EXPECT_TRUE(Requests().empty());  // sizes come from the catalog

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // The callback writes to a local of this test, so the operation has to finish before the test
    // ends; Wait sees to that.
    auto op = store->DownloadAsync(catalog, asset, [&](std::uint64_t done, std::uint64_t total) {
        reports.emplace_back(done, total);
    });
    EXPECT_FALSE(op.IsDone());  // never inside the call
    Wait(op);
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_EQ(*op.Result(), Total());
    ASSERT_FALSE(reports.empty());
    // Two reports may carry the same count, but none may fall behind the one before it.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(reports.back(), std::make_pair(Total(), Total()));
    EXPECT_EQ(op.PercentComplete(), 1.0f);
    EXPECT_EQ(store->DownloadSize(*catalog, asset), 0u);

    // Everything cached: size 0, done in a later frame with no request and whatever the free space.
    SetFreeBytes(0);
    auto again = store->DownloadAsync(catalog, asset);
    Wait(again);
    EXPECT_TRUE(again.Succeeded());
    EXPECT_EQ(*again.Result(), 0u);
    // Still the two requests of the first download.
    EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(BundleStoreTest, ALargeBundleComesInRanges) {
    PREPARE();
    // The same server and root, but a store that asks for 4096 bytes at a time.
    MakeStore(4096);
    auto op = Load("Hello");
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    std::size_t ranges = 0;
    // rfind with position 0 looks only at the start, so this tests for a prefix, and the true or
    // false is added as 1 or 0.
    for (const auto& r : Requests()) ranges += r.rfind("ar_main.bundle bytes=", 0) == 0;
    // Division rounded up. A bundle of 21000 bytes would need (21000 + 4095) / 4096 = 6 ranges:
    // five full ones and a last one of 520 bytes.
    EXPECT_EQ(ranges, (sizes["ar_main.bundle"] + 4095) / 4096);
    auto all = Requests();
    // Both ends of an HTTP range are inclusive, so 0-4095 is 4096 bytes.
    EXPECT_NE(std::find(all.begin(), all.end(), "ar_main.bundle bytes=0-4095"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "shared.bundle "), all.end());  // small enough for one GET
    // Comparing whole files proves that the pieces were joined in order, with no gap or overlap.
    EXPECT_EQ(ReadTextFile(cacheFolder / eng::BundleCache::FileName(*catalog->FindBundle("ar_main.bundle"))),
              ReadTextFile(dir / "server/ar_main.bundle"));
}

TEST_F(BundleStoreTest, ABadDownloadIsNotCached) {
    PREPARE();
    // Kept in memory, as the loop overwrites and even removes the server's copy.
    const std::string good = ReadTextFile(dir / "server/ar_main.bundle");
    struct Case {
        const char* what;
        std::string served;  // empty: none (404)
        const char* error;
    };
    std::string flipped = good;
    // One flipped bit leaves the length right, so only the hash can tell this file from the good
    // one.
    flipped[600] ^= 1;
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 1024), "came cut short"},
        {"wrong hash", flipped, "does not match the catalog"},
        {"missing", "", "status 404"},
        {"longer", good + std::string(512, '\0'), "cannot be downloaded"},
    };
    for (const Case& c : cases) {
        // One store serves all the cases, so a failure must also leave it able to try again. The
        // case after the removed file simply writes it back.
        SCOPED_TRACE(c.what);
        if (c.served.empty()) fs::remove(dir / "server/ar_main.bundle");
        else WriteFile(dir / "server/ar_main.bundle", c.served);
        auto op = Load("Hello");
        EXPECT_FALSE(op.Succeeded());
        EXPECT_NE(op.Error().find(c.error), std::string::npos) << op.Error();
        // Asks only about ar_main.bundle: shared.bundle is served whole throughout and may rightly
        // be cached.
        EXPECT_FALSE(store->Cache().Has(*catalog->FindBundle("ar_main.bundle")));
        for (const auto& file : CacheFiles()) EXPECT_EQ(file.find(".part"), std::string::npos);
        EXPECT_EQ(store->LoadedAssetCount(), 0u);
        EXPECT_TRUE(log->ContainsSubstring(c.error));
    }
    // The same cut short in ranges.
    MakeStore(4096);
    // The new store starts on the same cache folder. The file now ends 1024 bytes early, so its
    // last ranges cannot be filled.
    WriteFile(dir / "server/ar_main.bundle", good.substr(0, good.size() - 1024));
    auto op = Load("Hello");
    EXPECT_FALSE(op.Succeeded());
    EXPECT_TRUE(CacheFiles().size() <= 1u);  // shared.bundle may be there, never a part
    for (const auto& file : CacheFiles()) EXPECT_EQ(file.find(".part"), std::string::npos);
}

TEST_F(BundleStoreTest, NotEnoughFreeSpaceDownloadsNothing) {
    PREPARE();
    // One byte short of both bundles together. Either would fit alone, so an empty request log
    // shows that the sum is checked before the first transfer.
    SetFreeBytes(Total() - 1);
    auto op = Load("ARContent");
    EXPECT_FALSE(op.Succeeded());
    EXPECT_EQ(op.Error().rfind(eng::BundleStore::kNotEnoughSpace, 0), 0u) << op.Error();
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(CacheFiles().empty());

    // Exactly enough is accepted. The same store is used, so the earlier refusal is not remembered
    // and the free space is asked for again.
    SetFreeBytes(Total());
    EXPECT_TRUE(Load("ARContent").Succeeded());
}

TEST_F(BundleStoreTest, AWriteCutShortByAKilledProcessIsFetchedAgain) {
    PREPARE();
    // The cache folder is altered below while no store is using it, as if the process had died.
    store.reset();
    const auto& ar = *catalog->FindBundle("ar_main.bundle");
    const auto& shared = *catalog->FindBundle("shared.bundle");
    fs::create_directories(cacheFolder);
    WriteFile(cacheFolder / (eng::BundleCache::FileName(ar) + ".part"), std::string(700, 'p'));
    // Right name and right length with one bit changed, so only its hash gives this file away.
    std::string wrong = ReadTextFile(dir / "server/shared.bundle");
    wrong[10] ^= 1;
    WriteFile(cacheFolder / eng::BundleCache::FileName(shared), wrong);  // whole, but not what was sent

    MakeStore();  // the next start
    // Making the store clears the leftover part at once, but the damaged whole file is still
    // there: its content is checked only when a load needs it.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{eng::BundleCache::FileName(shared)});
    auto op = Load("ARContent");
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    // One request for the bundle that was never finished and one for the bundle whose hash was
    // wrong.
    EXPECT_EQ(Requests().size(), 2u);
    std::vector<std::string> expected = {eng::BundleCache::FileName(ar), eng::BundleCache::FileName(shared)};
    // Sorted to match CacheFiles, so the test does not depend on how the cache names its files.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CacheFiles(), expected);
    EXPECT_EQ(ReadTextFile(cacheFolder / eng::BundleCache::FileName(shared)), ReadTextFile(dir / "server/shared.bundle"));
}

TEST_F(BundleStoreTest, ReferencesKeepAssetsAndBundlesUntilTheLastRelease) {
    PREPARE();
    auto first = store->LoadAsync(catalog, *catalog->FindAsset("Hello"));
    auto second = store->LoadAsync(catalog, *catalog->FindAsset("Hello"));  // while the first downloads
    Wait(first);
    Wait(second);
    ASSERT_TRUE(first.Succeeded() && second.Succeeded());
    EXPECT_EQ(Requests().size(), 2u);  // one transfer per bundle, shared
    eng::BundleAssetPtr asset = *first.Result();
    // Both operations give the same object, not two equal copies, and each holds one reference to
    // it.
    EXPECT_EQ(asset, *second.Result());
    EXPECT_EQ(store->ReferenceCount(asset), 2);
    EXPECT_EQ(store->OpenBundleCount(), 2u);

    std::string error;
    // A bundle in use cannot be cleared. The call fails, names the bundle in the way and leaves
    // both files where they were.
    EXPECT_FALSE(store->ClearCache(*catalog, *catalog->FindAsset("Hello"), error));
    EXPECT_NE(error.find("ar_main.bundle"), std::string::npos);
    EXPECT_EQ(CacheFiles().size(), 2u);

    EXPECT_TRUE(store->Release(asset));
    EXPECT_EQ(store->ReferenceCount(asset), 1);
    EXPECT_EQ(store->OpenBundleCount(), 2u);
    // The last reference takes the asset with it and closes the dependency along with the asset's
    // own bundle.
    EXPECT_TRUE(store->Release(asset));
    EXPECT_EQ(store->LoadedAssetCount(), 0u);
    EXPECT_EQ(store->OpenBundleCount(), 0u);
    // The local pointer still keeps the object alive, but the store no longer knows it, so one
    // release too many is refused and logged without harm to the counts.
    EXPECT_FALSE(store->Release(asset));
    EXPECT_TRUE(log->ContainsSubstring("Release of an asset that is not loaded: Hello"));

    // Releasing closed the bundles but left their files. Only this call removes them, and the
    // download size returns to the full total.
    EXPECT_TRUE(store->ClearCache(*catalog, *catalog->FindAsset("Hello"), error)) << error;
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(store->DownloadSize(*catalog, *catalog->FindAsset("Hello")), Total());
}

TEST_F(BundleStoreTest, AnAssetThatCannotBeMadeFailsAndHoldsNothing) {
    PREPARE();
    struct Case {
        const char* key;
        const char* error;
    };
    // The downloads succeed here and the making fails: JSON that stops midway, an entry the bundle
    // lacks, and a type that is refused although its entry is readable.
    const Case cases[] = {
        {"Broken", "not valid JSON"},
        {"Missing", "holds no entry nothing.txt"},
        {"Mesh", "cannot be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto op = Load(c.key);
        EXPECT_FALSE(op.Succeeded());
        EXPECT_NE(op.Error().find(c.error), std::string::npos) << op.Error();
        // Both bundles had to be open to look for the entry, so zero shows that the failure path
        // closes them again.
        EXPECT_EQ(store->OpenBundleCount(), 0u);
        EXPECT_EQ(store->LoadedAssetCount(), 0u);
    }
}

TEST_F(BundleStoreTest, ALocalFolderServesAsARoot) {
    PREPARE();
    // Replaces the server's URL that PREPARE set. The store needs no remaking, as its resolver
    // reads root at each call.
    root = "file://" + (dir / "server").string() + "/";
    auto op = Load("Hello");
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_TRUE(Requests().empty());
    // Files from a local root are copied into the cache just like downloaded ones.
    EXPECT_EQ(CacheFiles().size(), 2u);
}

}  // namespace
