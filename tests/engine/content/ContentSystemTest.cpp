// The content system without a network: the main catalog, catalogs from files, the lookup of keys
// across catalogs, and load paths resolved when a bundle's URL is asked for.

#include "engine/content/ContentSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Platform.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

// The smallest useful catalog: one bundle and one asset. No bundle is fetched in these tests, so
// size and hash need only the right form. The bundle name is the same every time, so catalogs
// loaded side by side differ in their keys and sources only.
std::string CatalogWith(const std::string& key, const std::string& loadPath = "{Root}") {
    return R"({"format":1,"bundles":[{"name":"b.bundle","size":5,"sha256":")" + std::string(64, '0') +
           R"(","loadPath":")" + loadPath + R"("}],"assets":[{"key":")" + key +
           R"(","type":"TextAsset","bundle":"b.bundle","entry":"t.txt"}]})";
}

class ContentSystemTest : public test::EngineFixture {
protected:
    eng::ContentSystem& Content() { return engine->System<eng::ContentSystem>(); }
    // Writes the file before giving its URL. Writing the same name again changes the content
    // behind an unchanged URL, which is how a test offers a newer catalog from the same source.
    std::string FileUrl(const std::string& name, const std::string& text) {
        return "file://" + scratch.Write(name, text).string();
    }
    museum_test::ScratchDir scratch;
};

TEST_F(ContentSystemTest, InitializationWithoutMainCatalogCompletesOnALaterFrame) {
    Content().SetSettings({.mainCatalogFile = (scratch / "none.json").string(),
                           .cacheFolder = (scratch / "cache").string()});
    auto op = Content().InitializeAsync();
    // The result is held back until a frame has run, so a caller can attach to the operation
    // before it ends.
    EXPECT_FALSE(op.IsDone());
    Step();
    EXPECT_TRUE(op.Succeeded());
    // A main catalog file that is not there counts as having none, not as an error; compare the
    // damaged one below, which fails.
    EXPECT_EQ(Content().MainCatalog(), nullptr);
    EXPECT_TRUE(fs::is_directory(scratch / "cache"));
    // Exactly 0700: the owner may do everything, group and others nothing.
    EXPECT_EQ(fs::status(scratch / "cache").permissions() & fs::perms::all, fs::perms::owner_all);
    // Later calls share the first operation.
    EXPECT_TRUE(Content().InitializeAsync().Succeeded());
}

TEST_F(ContentSystemTest, MainCatalogIsRegisteredFirst) {
    auto main = scratch.Write("main.json", CatalogWith("ARContent_info"));
    Content().SetSettings({.mainCatalogFile = main.string(), .cacheFolder = (scratch / "cache").string()});
    Content().InitializeAsync();
    Step();
    ASSERT_NE(Content().MainCatalog(), nullptr);
    EXPECT_EQ(Content().MainCatalog()->Keys(), std::vector<std::string>{"ARContent_info"});

    // A second source offers the same key, so the lookup below has two catalogs to choose from.
    auto other = Content().LoadCatalogAsync(FileUrl("other.json", CatalogWith("ARContent_info")));
    Step();
    ASSERT_TRUE(other.Succeeded()) << other.Error();
    auto found = Content().Locate("ARContent_info");
    ASSERT_TRUE(found);
    // The catalog registered first wins, so one loaded later cannot take over a key of the main
    // catalog.
    EXPECT_EQ(found->catalog, Content().MainCatalog());
}

TEST_F(ContentSystemTest, DamagedMainCatalogFailsTheInitialization) {
    // Cut off inside the bundle list, so the file exists but does not parse.
    auto main = scratch.Write("main.json", R"({"format":1,"bundles":[)");
    Content().SetSettings({.mainCatalogFile = main.string(), .cacheFolder = (scratch / "cache").string()});
    auto op = Content().InitializeAsync();
    Step();
    EXPECT_EQ(op.Status(), eng::OperationStatus::Failed);
    EXPECT_NE(op.Error().find("damaged"), std::string::npos) << op.Error();
    EXPECT_EQ(Content().MainCatalog(), nullptr);
    EXPECT_TRUE(log->ContainsSubstring("[Content] The main catalog"));
}

TEST_F(ContentSystemTest, CacheFolderThatCannotBeMadeThrows) {
    // An ordinary file stands where the parent folder should be, so nothing can be created beneath
    // it. The exception leaves the call itself and does not wait for a frame as a failed operation
    // would.
    auto blocker = scratch.Write("blocker", "a file where the folder should be");
    Content().SetSettings({.cacheFolder = (blocker / "cache").string()});
    EXPECT_THROW(Content().InitializeAsync(), eng::ContentError);
}

TEST_F(ContentSystemTest, CatalogsFromFilesReplaceTheirOwnSourceOnly) {
    std::string first = FileUrl("a.json", CatalogWith("one"));
    std::string second = FileUrl("b.json", CatalogWith("two"));
    // Both loads are started before a frame runs, and the single Step below finishes both.
    Content().LoadCatalogAsync(first);
    Content().LoadCatalogAsync(second);
    Step();
    EXPECT_EQ(Content().Keys(), (std::vector<std::string>{"one", "two"}));

    scratch.Write("a.json", CatalogWith("three"));
    auto again = Content().LoadCatalogAsync(first);
    Step();
    ASSERT_TRUE(again.Succeeded());
    EXPECT_EQ(Content().Catalogs().size(), 2u);
    // The new content takes the old catalog's place in the order, so "three" comes before "two",
    // and the count stays at 2 because the URL is the same.
    EXPECT_EQ(Content().Keys(), (std::vector<std::string>{"three", "two"}));
    EXPECT_FALSE(Content().Locate("one"));
}

TEST_F(ContentSystemTest, BadCatalogAddressesFailAndKeepWhatWasLoaded) {
    std::string good = FileUrl("good.json", CatalogWith("kept"));
    Content().LoadCatalogAsync(good);
    Step();
    struct Case {
        std::string url;
        std::string error;
    };
    // One case for each stage at which a load can fail: the scheme, finding the file, the kind of
    // file, and the content. The last entry writes its file while this array is being built.
    const Case cases[] = {
        {"ftp://host/catalog.json", "unsupported"},
        {"file://" + (scratch / "missing.json").string(), "does not exist"},
        {"file://" + scratch.path().string(), "not a regular file"},
        {FileUrl("bad.json", R"({"format":1,"bundles":[],"assets":[{"key":"x"}]})"), "assets[0]"},
    };
    for (const auto& c : cases) {
        auto op = Content().LoadCatalogAsync(c.url);
        EXPECT_FALSE(op.IsDone()) << "reported inside the call: " << c.url;
        Step();
        EXPECT_EQ(op.Status(), eng::OperationStatus::Failed) << c.url;
        EXPECT_NE(op.Error().find(c.error), std::string::npos) << c.url << ": " << op.Error();
    }
    // None of the failures removed the good catalog or left part of a bad one behind.
    EXPECT_EQ(Content().Keys(), std::vector<std::string>{"kept"});
}

TEST_F(ContentSystemTest, LoadPathsAreResolvedWhenTheUrlIsAsked) {
    std::string root = "http://local:8080/Android";
    // Captures root by reference, so assigning to it below changes what the placeholder gives
    // without registering it again.
    Content().RegisterPlaceholder("Root", [&root] { return root; });
    Content().LoadCatalogAsync(FileUrl("c.json", CatalogWith("k")));
    Step();
    auto found = Content().Locate("k");
    ASSERT_TRUE(found);
    const auto& bundle = *found->catalog->FindBundle("b.bundle");
    std::string error;
    // On failure value_or puts the error text into the comparison, so the test report shows the
    // reason.
    EXPECT_EQ(Content().BundleUrl(bundle, error).value_or(error), "http://local:8080/Android/b.bundle");
    root = "https://p.cdn.test/x/?path=";
    // The same bundle from the same loaded catalog gets a new URL: the placeholder is filled in at
    // each call and no earlier answer is kept.
    EXPECT_EQ(Content().BundleUrl(bundle, error).value_or(error), "https://p.cdn.test/x/?path=b.bundle");

    // The scheme is checked after the placeholder is filled in, so a provider cannot bring in a
    // kind of URL that is not allowed.
    root = "javascript:alert(1)";
    EXPECT_FALSE(Content().BundleUrl(bundle, error));
    EXPECT_NE(error.find("not an http, https or file URL"), std::string::npos) << error;

    // Registering the name again replaces the provider. What it throws does not escape from
    // BundleUrl; its message becomes part of the error.
    Content().RegisterPlaceholder("Root", []() -> std::string { throw std::runtime_error("not loaded yet"); });
    EXPECT_FALSE(Content().BundleUrl(bundle, error));
    EXPECT_NE(error.find("not loaded yet"), std::string::npos) << error;

    // The catalog stays loaded with its load path as written; only asking for the URL fails now.
    Content().UnregisterPlaceholder("Root");
    EXPECT_FALSE(Content().BundleUrl(bundle, error));
    EXPECT_NE(error.find("which nothing provides"), std::string::npos) << error;
}

}  // namespace
