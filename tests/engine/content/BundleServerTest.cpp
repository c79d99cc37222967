// The catalog and the bundles from the real museum server program, as the app fetches them from
// the museum's network through the content system: whole for small bundles, in byte ranges for
// large ones.

#include <gtest/gtest.h>

#include "engine/content/BundleAsset.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/FrameRunner.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

class BundleServerTest : public test::EngineFixture {};

// Packs two bundles and a catalog into the folder tree that the server program serves, starts the
// program, and loads one text from each bundle. Failures print the server's log, because the cause
// may lie in the other process.
TEST_F(BundleServerTest, BundlesComeFromTheMuseumServerWholeAndInRanges) {
    museum_test::ScratchDir dir;
    fs::create_directories(dir / "local/Android");
    fs::create_directories(dir / "import");
    std::string error, bundles;
    // 100000 bytes take seven ranges of 16384, since six cover only 98304, while the small text
    // fits in one.
    const std::string big(100000, 'q');
    for (const char* name : {"small.bundle", "large.bundle"}) {
        eng::BundleWriter writer;
        ASSERT_TRUE(writer.Begin(dir / "local/Android" / name, error));
        ASSERT_TRUE(writer.AddBytes("texts/a.txt", std::string(name) == "small.bundle" ? "small" : big, error));
        ASSERT_TRUE(writer.Finish(error));
        // The comma goes before each bundle but the first, as the list is still empty then. Size
        // and hash are valid here because Finish has already succeeded.
        bundles += std::string(bundles.empty() ? "" : ",") + R"({"name":")" + name + R"(","size":)" +
                   std::to_string(writer.Size()) + R"(,"sha256":")" + writer.Sha256Hex() + R"(","loadPath":"{Root}"})";
    }
    dir.Write("local/Android/catalog_muzeum.json",
              R"({"format":1,"bundles":[)" + bundles +
                  R"(],"assets":[{"key":"Small","type":"TextAsset","bundle":"small.bundle","entry":"texts/a.txt"},)"
                  R"({"key":"Large","type":"TextAsset","bundle":"large.bundle","entry":"texts/a.txt"}]})");

    // The three paths all lie in the scratch folder, so the run leaves nothing outside it. The
    // tree has to be complete before the start, and the folder "Android" under the local root
    // appears as /Android in the URL.
    museum_test::ServerProcess server(dir.path(), {"--db", (dir / "m.db").string(), "--import-dir",
                                                   (dir / "import").string(), "--local-root", (dir / "local").string()});
    ASSERT_TRUE(server.Start(error)) << error;
    // The port is asked for after Start has succeeded. This root has no closing slash, unlike the
    // one in the loopback tests, so the bundle name has to be joined on correctly in both forms.
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port()) + "/Android";

    engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
    auto& content = engine->System<eng::ContentSystem>();
    eng::ContentSettings settings{.cacheFolder = (dir / "cache").string()};
    settings.download.rangeBytes = 16384;
    content.SetSettings(settings);
    // Holds root by reference, so each load must finish before this test body ends.
    content.RegisterPlaceholder("Root", [&] { return root; });
    content.InitializeAsync();
    // Unlike the loopback tests, the catalog itself comes over HTTP here, through the same
    // transport as the bundles.
    auto catalog = content.LoadCatalogAsync(root + "/catalog_muzeum.json");
    eng::FrameRunner(*engine, {kStep, false, 30.0}).Run([&] { return catalog.IsDone(); });
    ASSERT_TRUE(catalog.Succeeded()) << catalog.Error() << "\n" << server.Log();

    for (const auto& [key, text] : {std::pair<std::string, std::string>{"Small", "small"}, {"Large", big}}) {
        SCOPED_TRACE(key);
        auto op = content.LoadAssetAsync(key, "TextAsset");
        eng::FrameRunner(*engine, {kStep, false, 30.0}).Run([&] { return op.IsDone(); });
        ASSERT_TRUE(op.Succeeded()) << op.Error() << "\n" << server.Log();
        EXPECT_EQ(*op.Result()->bytes, text);
        EXPECT_EQ(op.Result()->asset->As<eng::TextAsset>()->text, text);
        // Nothing is left to fetch, so the bundle did reach the cache and was not just held in
        // memory.
        EXPECT_EQ(content.DownloadSize(key), 0u);
    }
}

}  // namespace
