// content-pack: the program against real folders; its output read back by the engine's catalog
// and bundle readers, by the system's tar, and loaded by key through the content system.

#include "host/content-pack/ContentPack.h"
#include "host/content-pack/UstarWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/content/BundleArchive.h"
#include "engine/content/ContentCatalog.h"
#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using content_pack::ContentPack;
using content_pack::PackOptions;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command; its exit code and output.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

const std::string kLongPath = std::string(70, 'p') + "/" + std::string(60, 'q') + "/long.json";

class ContentPackTest : public test::EngineFixture {
protected:
    void SetUp() override {
        scratch.Write("content/ar_main/ar/root.json", R"({"targets":["a"]})");
        scratch.Write("content/ar_main/" + kLongPath, "{}");
        scratch.Write("content/shared/audio/N CZ.wav", std::string(1500, '\x7f'));
        scratch.Write("content/content.json", R"({"assets":[
            {"key":"ARContent","type":"ContentInfo","bundle":"ar_main.bundle","entry":"ar/root.json","dependencies":["shared.bundle"]},
            {"key":"N CZ","type":"AudioClip","bundle":"shared.bundle","entry":"audio/N CZ.wav"}]})");
    }
    std::string Program(const std::string& args) {
        return std::string(CONTENT_PACK_BIN) + " --content '" + (scratch / "content").string() + "' " + args;
    }
    museum_test::ScratchDir scratch;
};

TEST_F(ContentPackTest, PacksACatalogAndBundlesTheEngineReads) {
    auto [code, output] = Shell(Program("--out '" + (scratch / "out").string() + "' --platform StandaloneWindows64"));
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("2 bundles, 2 assets"), std::string::npos) << output;
    fs::path folder = scratch / "out/StandaloneWindows64";

    std::string error;
    auto catalog = eng::ContentCatalog::Parse(ReadAll(folder / "catalog_muzeum.json"), "test", error);
    ASSERT_TRUE(catalog) << error;
    EXPECT_EQ(catalog->Keys(), (std::vector<std::string>{"ARContent", "N CZ"}));
    for (const auto& bundle : catalog->Bundles()) {
        std::string bytes = ReadAll(folder / bundle.name);
        EXPECT_EQ(bundle.sizeBytes, bytes.size());
        EXPECT_EQ(bundle.sha256, eng::Sha256::Hex(bytes));
        EXPECT_EQ(bundle.loadPath, "{FlexibleContentDelivery.FlexiblePath}");
    }
    auto main = eng::BundleArchive::Open(folder / "ar_main.bundle", error);
    ASSERT_TRUE(main) << error;
    EXPECT_EQ(main->Read("ar/root.json", error).value_or(error), R"({"targets":["a"]})");
    EXPECT_EQ(main->Read(kLongPath, error).value_or(error), "{}");

    // Any tar reads them too.
    auto [tarCode, listing] = Shell("tar -tf '" + (folder / "ar_main.bundle").string() + "'");
    EXPECT_EQ(tarCode, 0) << listing;
    EXPECT_EQ(listing, "ar/root.json\n" + kLongPath + "\n") << "in byte order";
    EXPECT_TRUE(fs::directory_iterator(folder) != fs::directory_iterator());
    for (const auto& item : fs::directory_iterator(folder))
        EXPECT_EQ(item.path().filename().string().find(".tmp"), std::string::npos) << item.path();
}

TEST_F(ContentPackTest, SameContentGivesTheSameBytes) {
    ASSERT_EQ(Shell(Program("--out '" + (scratch / "one").string() + "'")).first, 0);
    fs::last_write_time(scratch / "content/ar_main/ar/root.json", fs::file_time_type::clock::now() - std::chrono::hours(5));
    ASSERT_EQ(Shell(Program("--out '" + (scratch / "two").string() + "'")).first, 0);
    for (const char* file : {"catalog_muzeum.json", "ar_main.bundle", "shared.bundle"})
        EXPECT_EQ(ReadAll(scratch / "one" / file), ReadAll(scratch / "two" / file)) << file;
}

TEST_F(ContentPackTest, RefusesContentTheAppCouldNotLoad) {
    struct Case {
        const char* what;
        std::string manifest;
        const char* error;
    };
    const Case cases[] = {
        {"unknown bundle", R"({"assets":[{"key":"k","type":"TextAsset","bundle":"nope.bundle","entry":"a"}]})",
         "has no folder"},
        {"missing entry", R"({"assets":[{"key":"k","type":"TextAsset","bundle":"shared.bundle","entry":"none.txt"}]})",
         "does not hold"},
        {"comma in key", R"({"assets":[{"key":"a,b","type":"TextAsset","bundle":"shared.bundle","entry":"audio/N CZ.wav"}]})",
         "the catalog would not load: assets[0].key"},
        {"not a list", R"({"assets":{}})", "a list \"assets\""},
        {"not JSON", R"({"assets":[)", "a list \"assets\""},
    };
    for (const auto& c : cases) {
        scratch.Write("content/content.json", c.manifest);
        std::string error;
        EXPECT_FALSE(ContentPack::Pack({.contentDir = scratch / "content", .outDir = scratch / "refused"}, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(fs::exists(scratch / "refused/catalog_muzeum.json")) << c.what;
    }
    SetUp();
    fs::create_symlink("/etc/passwd", scratch / "content/shared/passwd");
    std::string error;
    EXPECT_FALSE(ContentPack::Pack({.contentDir = scratch / "content", .outDir = scratch / "refused"}, error));
    EXPECT_NE(error.find("holds a link"), std::string::npos) << error;
    EXPECT_EQ(Shell(std::string(CONTENT_PACK_BIN) + " --out x").first, 2);
    EXPECT_EQ(Shell(std::string(CONTENT_PACK_BIN) + " --bogus").first, 2);
}

TEST_F(ContentPackTest, PackedContentLoadsByKey) {
    fs::path out = scratch / "served";
    std::string error;
    ASSERT_TRUE(ContentPack::Pack({.contentDir = scratch / "content", .outDir = out, .loadPath = "file://" + out.string()},
                                  error))
        << error;
    auto& content = engine->System<eng::ContentSystem>();
    content.SetSettings({.cacheFolder = (scratch / "cache").string()});
    content.InitializeAsync();
    auto catalog = content.LoadCatalogAsync("file://" + (out / "catalog_muzeum.json").string());
    Step(2);
    ASSERT_TRUE(catalog.Succeeded()) << catalog.Error();
    auto asset = content.LoadAssetAsync("N CZ", "AudioClip");
    for (int i = 0; i < 10 && !asset.IsDone(); ++i) Step();
    ASSERT_TRUE(asset.Succeeded()) << asset.Error();
    EXPECT_EQ(*asset.Result()->bytes, std::string(1500, '\x7f'));
}

TEST(UstarWriterTest, LongNamesSplitOrAreRefused) {
    content_pack::UstarWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Add(std::string(150, 'a') + "/" + std::string(100, 'b'), "x", error)) << error;
    EXPECT_FALSE(writer.Add(std::string(101, 'c'), "x", error));
    EXPECT_FALSE(writer.Add(std::string(200, 'a') + "/b", "x", error));
    EXPECT_NE(error.find("too long"), std::string::npos);
}

}  // namespace
