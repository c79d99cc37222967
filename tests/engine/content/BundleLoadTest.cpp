// Assets by key through the content system, over HTTP from a loopback server: each kind of asset,
// download sizes from the catalog, progress, byte ranges, the verified cache and what a killed
// process leaves in it, damaged entries, one download per bundle, reference counts, clearing.

#include "engine/content/ContentSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "engine/content/BundleAsset.h"
#include "engine/content/BundleStore.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/FrameRunner.h"
#include "engine/image/ImageCodec.h"
#include "engine/native/NativeServices.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WriteFile.h"

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so a comparison with the expected bytes fails with a
// normal test message instead of an exception from file_size.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::exists(path) ? fs::file_size(path) : 0, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

using test::WriteFile;

// Builds a 16-bit PCM WAV file in memory. The chunks are made first because the RIFF header needs
// their sizes: four mono samples give 8 data bytes, a 24-byte fmt chunk and a 16-byte data chunk,
// so the RIFF size is 4 + 24 + 16 = 44.
std::string Wav16(int channels, int rate, const std::vector<std::int16_t>& samples) {
    // Writes the low n bytes of v, lowest first, as WAV requires. The rate 8000 is 0x1F40 and
    // becomes 40 1F 00 00.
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
    // The cast to uint16_t keeps the bit pattern of negative samples: -1000 becomes 0xFC18 and is
    // stored as 18 FC.
    for (std::int16_t v : samples) put(data, static_cast<std::uint16_t>(v), 2);
    std::string out = "RIFF";
    put(out, std::uint32_t(4 + fmt.size() + data.size()), 4);
    return out + "WAVE" + fmt + data;
}

std::string Png2x2() {
    eng::Image image(2, 2, eng::PixelFormat::Rgba32);
    // Each of the 16 channel bytes is ten times its index, at most 150, so it fits in a byte and a
    // test can work out the value expected at an index.
    for (std::size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<std::uint8_t>(i * 10);
    auto bytes = eng::ImageCodec::EncodePng(image);
    return std::string(bytes.begin(), bytes.end());
}

// ar_main.bundle holds an entry of each kind and a 3 MiB film; the content root and "Hello" also
// need shared.bundle. The server serves whatever lies in server/ now, so a case can swap a file.
class BundleLoadTest : public test::EngineFixture {
protected:
    void SetUp() override {
        fs::create_directories(dir / "server");
        film.assign(3 * 1024 * 1024, '\0');
        // The pattern repeats every 251 bytes, which does not divide a range of 65536 bytes.
        // Ranges put together in the wrong order therefore give different bytes, which a pattern
        // of 256 would not show.
        for (std::size_t i = 0; i < film.size(); ++i) film[i] = static_cast<char>(i % 251);
        Pack("ar_main.bundle", {{"ar/root.json", R"({"ImageTargets":[{"name":"Clock"}]})"},
                                {"ar/other.json", R"({"other":true})"},
                                {"texts/hello.txt", "Ahoj"},
                                {"pictures/dot.png", Png2x2()},
                                {"audio/intro.wav", Wav16(1, 8000, {0, 1000, -1000, 32767})},
                                {"video/intro.mp4", film},
                                {"broken.json", "{\"a\":"}});
        Pack("shared.bundle", {{"shared/style.json", "{}"}});
        // Each request is recorded as the file name, a space and the Range header, so a request
        // without a range ends in the space. The handler hands over the whole file, and
        // cpp-httplib cuts the requested range out of it.
        server.Server().Get(R"(/b/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The handler runs on the server's threads while the test reads the list, hence
                // the lock. Its block ends before the file is read, so the disk access does not
                // hold up Requests().
                std::lock_guard lock(mutex);
                requests.push_back(request.matches[1].str() + " " + request.get_header_value("Range"));
            }
            fs::path file = dir / "server" / request.matches[1].str();
            if (!fs::exists(file)) {
                response.status = 404;
                return;
            }
            response.set_content(ReadAll(file), "application/octet-stream");
        });
        server.Start();
        root = server.Url("/b/");
        // Must come after both Pack calls, which fill in the sizes and hashes that the text
        // quotes. A case that swaps a served file later leaves this catalog as it is, and that is
        // how a bad download comes to differ from it.
        catalogFile = dir.Write("catalog.json", CatalogText());
        NewRun();
    }
    // The engine belongs to the base class and would outlive the members of this one, yet its
    // "Root" placeholder reads root through this. It is therefore destroyed first.
    void TearDown() override { engine.reset(); }

    // Writes a bundle into the served folder and keeps the size and hash that the writer reports
    // after Finish. A failed ASSERT leaves just this helper and marks the test as failed; SetUp
    // goes on.
    void Pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        eng::BundleWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Begin(dir / "server" / name, error)) << error;
        for (const auto& [entry, bytes] : entries) ASSERT_TRUE(writer.AddBytes(entry, bytes, error)) << error;
        ASSERT_TRUE(writer.Finish(error)) << error;
        sizes[name] = writer.Size();
        hashes[name] = writer.Sha256Hex();
    }
    // Builds the catalog from the recorded sizes and hashes. Two assets are wrong on purpose:
    // "Missing" names an entry that the bundle does not hold, and "Mesh" names an existing entry
    // under a type that cannot be loaded.
    std::string CatalogText() {
        auto bundle = [&](const std::string& name) {
            return R"({"name":")" + name + R"(","size":)" + std::to_string(sizes[name]) + R"(,"sha256":")" +
                   hashes[name] + R"(","loadPath":"{Root}"})";
        };
        // With shared set, the asset also depends on shared.bundle, so loading it needs both
        // bundles. The two endings differ because the closing quote of the entry is part of each.
        auto asset = [](const std::string& key, const std::string& type, const std::string& entry, bool shared = false) {
            return R"({"key":")" + key + R"(","type":")" + type + R"(","bundle":"ar_main.bundle","entry":")" + entry +
                   (shared ? R"(","dependencies":["shared.bundle"]})" : R"("})");
        };
        return R"({"format":1,"bundles":[)" + bundle("ar_main.bundle") + "," + bundle("shared.bundle") +
               R"(],"assets":[)" + asset("ARContent", "ContentInfo", "ar/root.json", true) + "," +
               asset("Other", "TextAsset", "ar/other.json") + "," + asset("Hello", "TextAsset", "texts/hello.txt", true) +
               "," + asset("Dot", "Texture2D", "pictures/dot.png") + "," + asset("N CZ", "AudioClip", "audio/intro.wav") +
               "," + asset("Film", "VideoClip", "video/intro.mp4") + "," + asset("Broken", "ContentInfo", "broken.json") +
               "," + asset("Missing", "TextAsset", "nothing.txt") + "," + asset("Mesh", "Mesh", "ar/root.json") + "]}";
    }

    // A fresh engine over the same cache folder, as at the next start of the app.
    void NewRun(std::uint64_t rangeBytes = 8 * 1024 * 1024, bool initialize = true) {
        // The old engine goes before the new one is made, so two engines do not work in the same
        // cache folder at once.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
        eng::ContentSettings settings{.cacheFolder = cacheFolder.string()};
        settings.download.rangeBytes = rangeBytes;
        Content().SetSettings(settings);
        // The lambda reads root when it is called, so a test can point the downloads elsewhere by
        // assigning root, with no new engine.
        Content().RegisterPlaceholder("Root", [this] { return root; });
        if (initialize) Content().InitializeAsync();
        // The catalog is read from a file, so it adds nothing to the server's request list and the
        // tests can count bundle requests exactly.
        auto op = Content().LoadCatalogAsync("file://" + catalogFile.string());
        ASSERT_TRUE(RunUntil([&] { return op.IsDone(); }));
        ASSERT_TRUE(op.Succeeded()) << op.Error();
    }

    eng::ContentSystem& Content() { return engine->System<eng::ContentSystem>(); }
    eng::BundleStore& Store() { return *Content().Bundles(); }
    template <class Pred>
    bool RunUntil(Pred done) {
        eng::FrameRunner runner(*engine, {kStep, false, 30.0});
        runner.Run([&] { return done(); });
        return done();
    }
    // Starts a load and runs frames until it is done. The check before the first frame holds every
    // load to the rule that an operation does not finish inside the call that starts it. The
    // operation comes back whether it succeeded or failed, so the caller checks which.
    eng::AssetOperation Load(const std::string& key, const std::string& type = "") {
        auto op = Content().LoadAssetAsync(key, type);
        EXPECT_FALSE(op.IsDone()) << "never inside the call";
        RunUntil([&] { return op.IsDone(); });
        return op;
    }
    // Reaches the catalog through the asset "Other", which each catalog here lists. The catalog
    // must be loaded, so this works after NewRun and not after a bare engine.reset().
    const eng::CatalogBundle& Bundle(const std::string& name) {
        return *Content().Locate("Other")->catalog->FindBundle(name);
    }
    fs::path CachePath(const std::string& name) { return Content().Cache().PathFor(Bundle(name)); }
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> files;
        // Iterating over a folder that does not exist would throw; no folder counts as no files.
        if (!fs::exists(cacheFolder)) return files;
        for (const auto& item : fs::directory_iterator(cacheFolder)) files.push_back(item.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<std::string> Requests() {
        // Returns a copy made under the lock, so the caller can search it while the server goes on
        // recording.
        std::lock_guard lock(mutex);
        return requests;
    }
    // What "ARContent" and "Hello" need when nothing is cached, as both depend on the two bundles.
    std::uint64_t Total() { return sizes["ar_main.bundle"] + sizes["shared.bundle"]; }
    // Acts on the present engine. NewRun makes another one, so the free space has to be set again
    // after it.
    void SetFreeBytes(std::uint64_t bytes) {
        engine->System<eng::NativeServices>().SetDisk(std::make_unique<eng::FixedDiskSpace>(bytes));
    }

    museum_test::ScratchDir dir;
    // Built from dir, so it must be declared after it. The folder belongs to the test and not to
    // an engine, and so its files last from one NewRun to the next.
    fs::path cacheFolder = dir / "ContentCache";
    fs::path catalogFile;
    test::TestHttpServer server;
    // The value of the {Root} placeholder, with its closing slash.
    std::string root;
    std::string film;
    // Filled by Pack under the bundle's name, and read by CatalogText and by the expected download
    // sizes.
    std::map<std::string, std::uint64_t> sizes;
    std::map<std::string, std::string> hashes;
    // Guards requests, which the server's threads and the test both use.
    std::mutex mutex;
    std::vector<std::string> requests;
};

TEST_F(BundleLoadTest, LoadsEachKindOfAssetByKey) {
    auto content = Load("ARContent", "ContentInfo");
    ASSERT_TRUE(content.Succeeded()) << content.Error();
    EXPECT_EQ(*content.Result()->bytes, R"({"ImageTargets":[{"name":"Clock"}]})");
    const auto* json = content.Result()->asset->As<nlohmann::json>();
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["ImageTargets"][0]["name"], "Clock");
    EXPECT_EQ(content.PercentComplete(), 1.0f);
    EXPECT_EQ(content.DownloadPercent(), 1.0f);

    auto text = Load("Hello");
    ASSERT_TRUE(text.Succeeded()) << text.Error();
    EXPECT_EQ(*text.Result()->bytes, "Ahoj");
    EXPECT_EQ(text.Result()->asset->As<eng::TextAsset>()->text, "Ahoj");

    auto picture = Load("Dot");
    ASSERT_TRUE(picture.Succeeded()) << picture.Error();
    const auto* image = picture.Result()->asset->As<eng::Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 2);
    // Byte 5 is the green channel of the second pixel, and Png2x2 set it to 5 * 10.
    EXPECT_EQ(image->Pixels()[5], 50);
    EXPECT_FALSE(picture.Result()->bytes) << "pictures are kept decoded only";

    auto audio = Load("N CZ");
    ASSERT_TRUE(audio.Succeeded()) << audio.Error();
    const auto* clip = audio.Result()->asset->As<eng::AudioClip>();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency, 8000);
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{0, 1000, -1000, 32767}));

    // The film stays where it lies in the cached bundle.
    auto loaded = Load("Film");
    ASSERT_TRUE(loaded.Succeeded()) << loaded.Error();
    EXPECT_FALSE(loaded.Result()->bytes);
    const auto* video = loaded.Result()->asset->As<eng::VideoClip>();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->file, CachePath("ar_main.bundle"));
    EXPECT_EQ(video->size, film.size());
    // The offset counts from the start of the bundle file, so cutting offset and size out of that
    // file must give the film itself.
    EXPECT_EQ(ReadAll(video->file).substr(video->offset, video->size), film);
    std::string tail(100, '\0');
    // The last 100 bytes can be read. The same length from one byte further on would end one byte
    // past the film, and is refused as a whole, even though the bundle file may go on after it.
    ASSERT_TRUE(video->Read(film.size() - 100, reinterpret_cast<std::uint8_t*>(tail.data()), tail.size()));
    EXPECT_EQ(tail, film.substr(film.size() - 100));
    EXPECT_FALSE(video->Read(film.size() - 99, reinterpret_cast<std::uint8_t*>(tail.data()), tail.size()));

    // Both bundles came once, whole; every later load read the cache. Hashed names only.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Store().OpenBundleCount(), 2u);
    // The folder listing is sorted, so the expected names are sorted too; the order of hashed
    // names says nothing about the order of the bundles.
    std::vector<std::string> expected = {eng::BundleCache::FileName(Bundle("ar_main.bundle")),
                                         eng::BundleCache::FileName(Bundle("shared.bundle"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CacheFiles(), expected);
    for (const auto& file : CacheFiles()) EXPECT_EQ(file.find("ar_main"), std::string::npos) << file;
}

TEST_F(BundleLoadTest, DownloadSizesComeFromTheCatalogAndProgressCountsBytes) {
    EXPECT_EQ(Content().DownloadSize("ARContent"), Total());
    EXPECT_EQ(Content().DownloadSize("Other"), sizes["ar_main.bundle"]);
    // An unknown key gives no value at all, which differs from 0, the answer for a key whose
    // bundles are all cached.
    EXPECT_FALSE(Content().DownloadSize("Nope"));
    EXPECT_TRUE(Requests().empty()) << "sizes come from the catalog";

    auto op = Content().DownloadDependenciesAsync("ARContent");
    EXPECT_FALSE(op.IsDone());
    // One value is taken each time the condition is asked. Sorted values mean that the progress
    // does not step back, even where it passes from one bundle to the other.
    std::vector<float> seen;
    RunUntil([&] {
        seen.push_back(op.DownloadPercent());
        return op.IsDone();
    });
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), 1.0f);
    EXPECT_EQ(op.DownloadPercent(), 1.0f);
    EXPECT_EQ(Content().DownloadSize("ARContent"), 0u);
    EXPECT_EQ(CacheFiles().size(), 2u);

    // Everything cached: done in a later frame, with no request and whatever the free space.
    SetFreeBytes(0);
    // With no free space, this succeeds only if the space is compared with what is still to be
    // fetched, here 0 bytes, and not with the full size of the bundles.
    auto again = Content().DownloadDependenciesAsync("ARContent");
    RunUntil([&] { return again.IsDone(); });
    EXPECT_TRUE(again.Succeeded()) << again.Error();
    EXPECT_EQ(Requests().size(), 2u);

    auto size = Content().GetDownloadSizeAsync("ARContent");
    EXPECT_FALSE(size.IsDone());
    Step();
    EXPECT_EQ(*size.Result(), 0u);
}

TEST_F(BundleLoadTest, ALargeBundleComesInRanges) {
    // SetUp has loaded just the catalog, so the cache is still empty and the smaller range size
    // applies to the first download.
    NewRun(64 * 1024);
    auto op = Load("Hello");
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    std::size_t ranges = 0;
    for (const auto& r : Requests()) ranges += r.rfind("ar_main.bundle bytes=", 0) == 0;
    // Rounds up, as the last range may be short. 3 MiB is exactly 48 ranges of 65536 bytes, and a
    // single byte more makes 49.
    EXPECT_EQ(ranges, (sizes["ar_main.bundle"] + 65535) / 65536);
    auto all = Requests();
    // Both ends of an HTTP range are inclusive, so 0-65535 is 65536 bytes.
    EXPECT_NE(std::find(all.begin(), all.end(), "ar_main.bundle bytes=0-65535"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "shared.bundle "), all.end()) << "small enough for one GET";
    EXPECT_EQ(ReadAll(CachePath("ar_main.bundle")), ReadAll(dir / "server/ar_main.bundle"));
}

TEST_F(BundleLoadTest, ABadDownloadIsNotCachedAndFailsTheLoad) {
    const std::string good = ReadAll(dir / "server/ar_main.bundle");
    std::string flipped = good;
    // One changed bit leaves the size as it was, so the hash is the one check that can catch it.
    flipped[600] ^= 1;
    struct Case {
        const char* what;
        std::uint64_t rangeBytes;
        std::string served;  // empty: none (404)
        const char* error;
    };
    // Most faults are served twice, because a single GET (8 MiB covers the whole bundle) and a
    // download in ranges of 64 KiB notice a wrong length in different places and report it in
    // different words.
    const Case cases[] = {
        {"truncated", 8 << 20, good.substr(0, good.size() - 1024), "came cut short"},
        {"truncated, in ranges", 64 << 10, good.substr(0, good.size() - 1024), "bytes, the catalog says"},
        {"wrong hash", 8 << 20, flipped, "does not match the catalog: its SHA-256 is"},
        {"wrong hash, in ranges", 64 << 10, flipped, "does not match the catalog"},
        {"missing", 8 << 20, "", "status 404"},
        {"longer", 8 << 20, good + std::string(512, '\0'), "cannot be downloaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case applies its range size and starts with no loads, while the
        // cache folder carries over. A file left by one case would thus show up in the next.
        NewRun(c.rangeBytes);
        if (c.served.empty())
            fs::remove(dir / "server/ar_main.bundle");
        else
            WriteFile(dir / "server/ar_main.bundle", c.served);
        auto op = Load("Other");
        EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
        EXPECT_NE(op.Error().find(c.error), std::string::npos) << op.Error();
        EXPECT_TRUE(log->ContainsSubstring(c.error));
        EXPECT_LT(op.PercentComplete(), 1.0f);
        EXPECT_LT(op.DownloadPercent(), 1.0f);
        // A failed load must leave nothing behind: no file under the final name, no part, no
        // reference and no open bundle. Otherwise a later load could take the bad bytes from the
        // cache.
        EXPECT_FALSE(Content().Cache().Has(Bundle("ar_main.bundle")));
        EXPECT_TRUE(CacheFiles().empty()) << "no bundle and no part";
        EXPECT_EQ(Content().ReferenceCount("Other"), 0);
        EXPECT_EQ(Store().OpenBundleCount(), 0u);
    }
    WriteFile(dir / "server/ar_main.bundle", good);
    auto op = Load("Other");
    ASSERT_TRUE(op.Succeeded()) << "a later request fetches it again: " << op.Error();
    EXPECT_EQ(*op.Result()->bytes, R"({"other":true})");
}

TEST_F(BundleLoadTest, RefusedLoadsSayWhyAndHoldNothing) {
    struct Case {
        const char* key;
        const char* type;
        const char* error;
    };
    // The first two can be refused from the catalog alone. "Missing" shows its fault only once the
    // bundle is fetched and opened, so the zero counts below also prove that a load which fails
    // late closes what it opened.
    const Case cases[] = {
        {"Nope", "", "no loaded catalog lists the key \"Nope\""},
        {"Other", "Texture2D", "holds a TextAsset, not a Texture2D"},
        {"Missing", "", "holds no entry nothing.txt"},
        {"Mesh", "", "\"Mesh\", which cannot be loaded"},
    };
    // A server that is not there, then one that does not have the bundle: the web error and the URL.
    root = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort()) + "/b/";
    EXPECT_EQ(Load("Other").Status(), eng::OperationStatus::Failed);
    root = server.Url("/missing/");
    auto notFound = Load("Other");
    EXPECT_NE(notFound.Error().find("404"), std::string::npos) << notFound.Error();
    EXPECT_NE(notFound.Error().find(server.Url("/missing/ar_main.bundle")), std::string::npos) << notFound.Error();
    EXPECT_TRUE(CacheFiles().empty());
    // Back to the real server, because the cases below must fail for their own reasons and not on
    // the download.
    root = server.Url("/b/");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto op = Load(c.key, c.type);
        EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
        EXPECT_NE(op.Error().find(c.error), std::string::npos) << op.Error();
        EXPECT_EQ(Content().ReferenceCount(c.key), 0);
        EXPECT_EQ(Store().OpenBundleCount(), 0u);
        EXPECT_EQ(Store().LoadedAssetCount(), 0u);
    }

    // A description that is no JSON comes as its text, for the app to judge.
    auto broken = Load("Broken");
    ASSERT_TRUE(broken.Succeeded()) << broken.Error();
    EXPECT_EQ(*broken.Result()->bytes, "{\"a\":");
    EXPECT_FALSE(broken.Result()->asset->As<nlohmann::json>());
    EXPECT_TRUE(log->ContainsSubstring("The description Broken (broken.json) is kept as text only: it is not valid JSON"));

    // Before the system is up there is no cache to fetch into.
    NewRun(8 << 20, false);
    auto early = Load("Other");
    EXPECT_NE(early.Error().find("not initialized"), std::string::npos) << early.Error();
    EXPECT_EQ(Content().DownloadSize("Other"), sizes["ar_main.bundle"]);
}

TEST_F(BundleLoadTest, NotEnoughFreeSpaceDownloadsNothing) {
    // One byte too few for both bundles. The load is refused before the first request, and not
    // after one bundle has already been fetched.
    SetFreeBytes(Total() - 1);
    auto op = Load("ARContent");
    EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
    // rfind with position 0 looks at the start alone, so this asks whether the error begins with
    // the constant.
    EXPECT_EQ(op.Error().rfind(eng::BundleStore::kNotEnoughSpace, 0), 0u) << op.Error();
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(CacheFiles().empty());

    // Exactly enough counts as enough: the limit is the sum of the missing bundles with nothing
    // added.
    SetFreeBytes(Total());
    EXPECT_TRUE(Load("ARContent").Succeeded());
}

TEST_F(BundleLoadTest, WhatAKilledProcessLeftIsNeverTakenForACachedBundle) {
    // A download cut off mid-way (its part, and a short file under the final name, as a copy that
    // ended early would leave it) and a whole file whose bytes are not the bundle's.
    engine.reset();
    fs::create_directories(cacheFolder);
    // The names are made from the recorded sizes and hashes because Bundle() needs an engine with
    // a loaded catalog, and there is none at this point.
    const std::string arFile = eng::BundleCache::FileName(
        {"ar_main.bundle", sizes["ar_main.bundle"], hashes["ar_main.bundle"], "{Root}"});
    const std::string sharedFile = eng::BundleCache::FileName(
        {"shared.bundle", sizes["shared.bundle"], hashes["shared.bundle"], "{Root}"});
    const std::string arBytes = ReadAll(dir / "server/ar_main.bundle");
    WriteFile(cacheFolder / (arFile + ".part"), arBytes.substr(0, 700));
    // Each of the three files is caught at another step: the part by its name when the cache
    // starts, this half by its size, and the shared bundle, with one bit changed and its size
    // right, by its hash.
    WriteFile(cacheFolder / arFile, arBytes.substr(0, arBytes.size() / 2));
    std::string wrong = ReadAll(dir / "server/shared.bundle");
    wrong[10] ^= 1;
    WriteFile(cacheFolder / sharedFile, wrong);

    std::vector<std::string> expected = {arFile, sharedFile};
    std::sort(expected.begin(), expected.end());

    NewRun();
    EXPECT_EQ(CacheFiles(), expected) << "the part is gone at the start";
    // "ARContent" needs both bundles, yet only ar_main.bundle is counted. The damaged
    // shared.bundle has the right size and passes for cached until a load hashes it.
    EXPECT_EQ(Content().DownloadSize("ARContent"), sizes["ar_main.bundle"]) << "the short file is not counted";

    // Started directly and not through Load, so that the folder can be looked at after the call
    // and before the first frame.
    auto op = Content().LoadAssetAsync("ARContent");
    EXPECT_TRUE(fs::exists(cacheFolder / sharedFile)) << "cached files are hashed on a writer thread, not in the call";
    RunUntil([&] { return op.IsDone(); });
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_EQ(Requests().size(), 2u) << "both fetched again";
    EXPECT_TRUE(log->ContainsSubstring("The cached bundle shared.bundle is damaged and is fetched again"));
    EXPECT_EQ(CacheFiles(), expected);
    EXPECT_EQ(ReadAll(cacheFolder / arFile), arBytes);
    EXPECT_EQ(ReadAll(cacheFolder / sharedFile), ReadAll(dir / "server/shared.bundle"));
}

TEST_F(BundleLoadTest, OneDownloadForLoadsAtOnceAndReferencesUntilTheLastRelease) {
    // All three start before a frame runs, so none finds a finished bundle and they have to share
    // the downloads under way.
    auto a = Content().LoadAssetAsync("ARContent");
    auto b = Content().LoadAssetAsync("Other");
    auto c = Content().LoadAssetAsync("ARContent");
    RunUntil([&] { return a.IsDone() && b.IsDone() && c.IsDone(); });
    ASSERT_TRUE(a.Succeeded() && b.Succeeded() && c.Succeeded()) << a.Error() << b.Error() << c.Error();
    EXPECT_EQ(Requests().size(), 2u) << "each bundle fetched once";
    EXPECT_EQ(a.Result()->bytes, c.Result()->bytes) << "the same bytes, shared";
    EXPECT_EQ(a.Result()->asset, c.Result()->asset);
    // References are counted per key and per load: a and c make 2, and b counts for "Other". The
    // load of d, served from memory, still adds its own, so three releases are needed below.
    EXPECT_EQ(Content().ReferenceCount("ARContent"), 2);
    auto d = Load("ARContent");
    EXPECT_EQ(Content().ReferenceCount("ARContent"), 3);
    EXPECT_EQ(Store().OpenBundleCount(), 2u);

    // Bundles in use stay cached: a clip may play from one.
    auto refused = Content().ClearDependencyCacheAsync("ARContent");
    RunUntil([&] { return refused.IsDone(); });
    EXPECT_EQ(refused.Status(), eng::OperationStatus::Failed);
    EXPECT_NE(refused.Error().find("ar_main.bundle"), std::string::npos) << refused.Error();
    EXPECT_EQ(CacheFiles().size(), 2u);

    for (int i = 0; i < 3; ++i) Content().Release("ARContent");
    EXPECT_EQ(Content().ReferenceCount("ARContent"), 0);
    // shared.bundle was held by "ARContent" alone and closes with its last release.
    EXPECT_EQ(Store().OpenBundleCount(), 1u) << "Other still holds ar_main";
    Content().Release("Other");
    EXPECT_EQ(Store().OpenBundleCount(), 0u);
    EXPECT_EQ(Store().LoadedAssetCount(), 0u);
    // One release more than there were loads. It is logged as a warning and changes nothing.
    Content().Release("ARContent");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[Content] Release of ARContent, which is not loaded"));
    EXPECT_EQ(*d.Result()->bytes, R"({"ImageTargets":[{"name":"Clock"}]})") << "a holder keeps its bytes";

    // The same call that was refused above. It goes through now because "Other", which uses
    // ar_main.bundle as well, has also been released.
    auto clear = Content().ClearDependencyCacheAsync("ARContent");
    EXPECT_FALSE(clear.IsDone());
    RunUntil([&] { return clear.IsDone(); });
    ASSERT_TRUE(clear.Succeeded()) << clear.Error();
    EXPECT_EQ(*clear.Result(), 2);
    EXPECT_TRUE(log->Contains("[Content] Cleared 2 cached bundles of ARContent"));
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(Content().DownloadSize("ARContent"), Total());
}

TEST_F(BundleLoadTest, DamagedCacheEntryIsDiscardedAndFetchedAgain) {
    ASSERT_TRUE(Load("Other").Succeeded());
    // The last release closes the bundle, so the next load has to open the file on disk again and
    // meets the damage.
    Content().Release("Other");
    const fs::path path = CachePath("ar_main.bundle");
    const std::string good = ReadAll(path);
    // Damaged after it was checked in this run: the right size, not a bundle. Opening it finds
    // that; the file is discarded and fetched again within the same load.
    WriteFile(path, std::string(good.size(), '\x01'));
    auto again = Load("Other");
    ASSERT_TRUE(again.Succeeded()) << again.Error();
    EXPECT_TRUE(log->ContainsSubstring("is damaged and is discarded"));
    EXPECT_EQ(*again.Result()->bytes, R"({"other":true})");
    // One request for the first load and one for the replacement.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(ReadAll(path), good);

    // A server that keeps sending a bad bundle of the right size cannot make it loop.
    Content().Release("Other");
    // Now the cached file and the served one are both bad. The load discards the first, fetches
    // once, finds that the hash is wrong and stops, which adds a single request and makes 3.
    WriteFile(path, std::string(good.size(), '\x01'));
    WriteFile(dir / "server/ar_main.bundle", std::string(good.size(), '\x02'));
    auto refused = Load("Other");
    EXPECT_EQ(refused.Status(), eng::OperationStatus::Failed);
    EXPECT_NE(refused.Error().find("SHA-256"), std::string::npos) << refused.Error();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(BundleLoadTest, ALocalFolderServesAsARoot) {
    // Takes effect without a new engine, as the placeholder is asked for root when a download
    // needs it. Bundles from a folder still pass through the cache, hence two cached files and no
    // request.
    root = "file://" + (dir / "server").string() + "/";
    auto op = Load("Hello");
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(CacheFiles().size(), 2u);
    EXPECT_EQ(*op.Result()->bytes, "Ahoj");
}

}  // namespace
