// Assets by key over HTTP from a loopback server: download sizes from the catalog, one download
// per bundle, the verified cache, damaged entries discarded, progress, reference counts, clearing.

#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "engine/core/FrameRunner.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BundleLoadTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // ar_main holds the root and needs shared; shared holds a large clip.
        scratch.Write("main/ar/root.json", R"({"root":true})");
        scratch.Write("main/ar/other.json", R"({"other":true})");
        clip.assign(3 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<char>(i % 251);
        scratch.Write("shared/video/clip.mp4", clip);
        mainBundle = Pack("main", "ar/root.json ar/other.json");
        sharedBundle = Pack("shared", "video/clip.mp4");

        server.Server().Get(R"(/Android/(.+\.bundle))", [this](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            std::string name = request.matches[1];
            const std::string& bytes = name == "ar_main.bundle" ? served.main : served.shared;
            response.set_content(bytes, "application/octet-stream");
        });
        server.Start();
        served = {mainBundle, sharedBundle};

        engine->System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>());
        auto& content = Content();
        content.SetSettings({.cacheFolder = (scratch / "cache").string()});
        content.RegisterPlaceholder("Root", [this] { return server.Url("/Android"); });
        content.InitializeAsync();
        std::string catalog = R"({"format":1,"bundles":[)" + BundleJson("ar_main.bundle", mainBundle) + "," +
                              BundleJson("shared.bundle", sharedBundle) + R"(],"assets":[
            {"key":"ARContent","type":"ContentInfo","bundle":"ar_main.bundle","entry":"ar/root.json","dependencies":["shared.bundle"]},
            {"key":"Other","type":"TextAsset","bundle":"ar_main.bundle","entry":"ar/other.json"},
            {"key":"Clip","type":"VideoClip","bundle":"shared.bundle","entry":"video/clip.mp4"},
            {"key":"Broken","type":"TextAsset","bundle":"ar_main.bundle","entry":"ar/none.json"}]})";
        auto op = content.LoadCatalogAsync("file://" + scratch.Write("catalog.json", catalog).string());
        RunUntil([&] { return op.IsDone(); });
        ASSERT_TRUE(op.Succeeded()) << op.Error();
    }

    std::string Pack(const std::string& dir, const std::string& names) {
        std::string command = "tar --format=ustar -cf '" + (scratch / (dir + ".tar")).string() + "' -C '" +
                              (scratch / dir).string() + "' " + names;
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadAll(scratch / (dir + ".tar"));
    }
    static std::string BundleJson(const std::string& name, const std::string& bytes) {
        return R"({"name":")" + name + R"(","size":)" + std::to_string(bytes.size()) + R"(,"sha256":")" +
               eng::Sha256::Hex(bytes) + R"(","loadPath":"{Root}"})";
    }
    eng::ContentSystem& Content() { return engine->System<eng::ContentSystem>(); }
    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 2000) {
        eng::FrameRunner runner(*engine, {});
        for (int i = 0; i < maxFrames && !done(); ++i) runner.RunFrame();
        return done();
    }
    eng::AssetOperation Load(const std::string& key, const std::string& type = "") {
        auto op = Content().LoadAssetAsync(key, type);
        RunUntil([&] { return op.IsDone(); });
        return op;
    }
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> files;
        for (const auto& item : fs::directory_iterator(scratch / "cache")) files.push_back(item.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    museum_test::ScratchDir scratch;
    test::TestHttpServer server;
    std::atomic<int> requests{0};
    struct {
        std::string main, shared;
    } served;
    std::string clip, mainBundle, sharedBundle;
};

TEST_F(BundleLoadTest, LoadsByKeyThroughTheVerifiedCache) {
    EXPECT_EQ(Content().DownloadSize("ARContent"), mainBundle.size() + sharedBundle.size());
    EXPECT_EQ(Content().DownloadSize("Other"), mainBundle.size());
    EXPECT_FALSE(Content().DownloadSize("Nope"));
    EXPECT_EQ(requests, 0) << "sizes come from the catalog";

    auto op = Load("ARContent", "ContentInfo");
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_EQ(*op.Result()->bytes, R"({"root":true})");
    EXPECT_EQ(op.PercentComplete(), 1.0f);
    EXPECT_EQ(op.DownloadPercent(), 1.0f);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(Content().DownloadSize("ARContent"), 0u);

    // Hashed names only, nothing half-written left behind.
    auto files = CacheFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        EXPECT_EQ(file.size(), 64 + 1 + 16 + 7) << file;
        EXPECT_EQ(file.find("ar_main"), std::string::npos);
    }
    auto catalog = Content().Locate("Clip")->catalog;
    std::vector<std::string> expected = {
        Content().Cache().PathFor(*catalog->FindBundle("ar_main.bundle")).filename().string(),
        Content().Cache().PathFor(*catalog->FindBundle("shared.bundle")).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(expected[0].substr(0, 64) == eng::Sha256::Hex("ar_main.bundle") ||
                  expected[1].substr(0, 64) == eng::Sha256::Hex("ar_main.bundle"),
              true);

    auto clipOp = Load("Clip");
    ASSERT_TRUE(clipOp.Succeeded()) << clipOp.Error();
    EXPECT_EQ(*clipOp.Result()->bytes, clip);
    EXPECT_EQ(requests, 2) << "served from the cache";
}

TEST_F(BundleLoadTest, OneDownloadForLoadsAtOnceAndCountedReferences) {
    auto a = Content().LoadAssetAsync("ARContent");
    auto b = Content().LoadAssetAsync("Other");
    auto c = Content().LoadAssetAsync("ARContent");
    RunUntil([&] { return a.IsDone() && b.IsDone() && c.IsDone(); });
    ASSERT_TRUE(a.Succeeded() && b.Succeeded() && c.Succeeded()) << a.Error() << b.Error() << c.Error();
    EXPECT_EQ(requests, 2) << "each bundle fetched once";
    EXPECT_EQ(a.Result()->bytes, c.Result()->bytes) << "the same bytes, shared";
    EXPECT_EQ(Content().ReferenceCount("ARContent"), 2);

    auto d = Load("ARContent");
    EXPECT_EQ(Content().ReferenceCount("ARContent"), 3);
    for (int i = 0; i < 3; ++i) Content().Release("ARContent");
    EXPECT_EQ(Content().ReferenceCount("ARContent"), 0);
    Content().Release("ARContent");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[Content] Release of ARContent, which is not loaded"));
    EXPECT_TRUE(d.Result()->bytes) << "a holder keeps its bytes after the release";
}

TEST_F(BundleLoadTest, BadDownloadsFailAndLeaveNothing) {
    struct Case {
        const char* what;
        std::string main;
        const char* error;
    };
    const Case cases[] = {
        {"other bytes of the same size", std::string(mainBundle.size(), 'x'), "SHA-256"},
        {"short", mainBundle.substr(0, 100), "bytes, the catalog says"},
        {"longer", mainBundle + "extra", "larger than"},
    };
    for (const auto& c : cases) {
        served.main = c.main;
        auto op = Load("Other");
        EXPECT_EQ(op.Status(), eng::OperationStatus::Failed) << c.what;
        EXPECT_NE(op.Error().find(c.error), std::string::npos) << c.what << ": " << op.Error();
        EXPECT_LT(op.PercentComplete(), 1.0f) << c.what;
        EXPECT_TRUE(!fs::exists(scratch / "cache") || CacheFiles().empty()) << c.what;
    }
    served.main = mainBundle;
    EXPECT_TRUE(Load("Other").Succeeded()) << "a later request fetches it again";
}

TEST_F(BundleLoadTest, ServerErrorsCarryTheWebErrorText) {
    auto& content = Content();
    content.RegisterPlaceholder("Root", [this] { return server.Url("/Missing"); });
    auto op = Load("Other");
    EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
    EXPECT_NE(op.Error().find("404"), std::string::npos) << op.Error();
    EXPECT_NE(op.Error().find(server.Url("/Missing/ar_main.bundle")), std::string::npos) << op.Error();

    content.RegisterPlaceholder("Root", [] { return std::string("http://127.0.0.1:") + std::to_string(test::TestHttpServer::UnusedPort()); });
    op = Load("Other");
    EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
    EXPECT_FALSE(Load("Nope").Succeeded());
    auto wrongType = Load("Other", "Texture2D");
    EXPECT_NE(wrongType.Error().find("holds a TextAsset, not a Texture2D"), std::string::npos) << wrongType.Error();
}

TEST_F(BundleLoadTest, DamagedCacheEntryIsDiscardedAndFetchedAgain) {
    ASSERT_TRUE(Load("Other").Succeeded());
    Content().Release("Other");
    auto path = Content().Cache().PathFor(*Content().Locate("Other")->catalog->FindBundle("ar_main.bundle"));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(mainBundle.size(), '\x01');  // right size, not a bundle
    }
    // The damaged file is discarded and fetched again within the same load.
    auto again = Load("Other");
    ASSERT_TRUE(again.Succeeded()) << again.Error();
    EXPECT_TRUE(log->ContainsSubstring("is damaged and is discarded"));
    EXPECT_EQ(*again.Result()->bytes, R"({"other":true})");
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(ReadAll(path), mainBundle);

    // A server that keeps sending a bad bundle of the right size and hash cannot loop it.
    Content().Release("Other");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(mainBundle.size(), '\x01');
    }
    served.main = std::string(mainBundle.size(), '\x02');
    auto refused = Load("Other");
    EXPECT_EQ(refused.Status(), eng::OperationStatus::Failed);
    EXPECT_NE(refused.Error().find("SHA-256"), std::string::npos) << refused.Error();
    EXPECT_FALSE(fs::exists(path));
    served.main = mainBundle;

    auto missingEntry = Load("Broken");
    EXPECT_NE(missingEntry.Error().find("no entry ar/none.json"), std::string::npos) << missingEntry.Error();
}

TEST_F(BundleLoadTest, DownloadProgressAndClearingAKey) {
    auto op = Content().DownloadDependenciesAsync("ARContent");
    std::vector<float> seen;
    RunUntil([&] {
        seen.push_back(op.DownloadPercent());
        return op.IsDone();
    });
    ASSERT_TRUE(op.Succeeded()) << op.Error();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(op.DownloadPercent(), 1.0f);
    EXPECT_EQ(CacheFiles().size(), 2u);

    auto clear = Content().ClearDependencyCacheAsync("Other");
    RunUntil([&] { return clear.IsDone(); });
    ASSERT_TRUE(clear.Succeeded());
    EXPECT_EQ(*clear.Result(), 1);
    EXPECT_EQ(Content().DownloadSize("ARContent"), mainBundle.size());
    EXPECT_EQ(CacheFiles().size(), 1u);
    auto size = Content().GetDownloadSizeAsync("ARContent");
    EXPECT_FALSE(size.IsDone());
    Step();
    EXPECT_EQ(*size.Result(), mainBundle.size());
}

}  // namespace
