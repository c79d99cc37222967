/*
 * Packs content folders into a catalog and bundles, then checks the result byte for byte against a
 * second run and the build's own output, by loading the demo through the engine, and by the exit
 * codes and texts of the command-line program. Tests of the library call go through Pack and read
 * the output back with Tree or ContentCatalog::Parse; tests of the program go through RunPacker.
 * The input is the demo folder or a small tree made with Write. Output goes to scratch folders
 * made inside each test, so no packed files pass from one test to another.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "BuildPaths.h"
#include "engine/content/BundleStore.h"
#include "engine/core/FrameRunner.h"
#include "host/content-pack/ContentPacker.h"
#include "tests/support/EngineFixture.h"
#include "host/common/ChildProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

using hostcommon::ReadTextFile;

// Maps each regular file's path below root to its bytes, so two folders can be compared with ==.
// The map sorts the names, which makes the order of the directory walk irrelevant. Folders
// themselves are not recorded, so an empty one goes unnoticed, and a missing root throws.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Relative paths with forward slashes, such as "Android/a.bundle", let trees under
        // different scratch folders compare equal.
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = ReadTextFile(e.path());
    }
    return files;
}

fs::path DemoSource() { return fs::path(museum_test::SourceDir()) / "demo/content-src"; }
// The spoken commentaries the build made for the demo content.
fs::path DemoCommentary() { return fs::path(build_paths::kDemoContentDir).parent_path() / "demo-commentary"; }

// Returns nothing and leaves the reason in error when packing fails. The output lands in a
// subfolder of out named after the platform; extra is a second folder of generated files, and
// empty means there is none.
std::optional<contentpack::PackResult> Pack(const fs::path& source, const fs::path& out, std::string& error,
                                            const std::string& platform = "Android", const fs::path& extra = {}) {
    contentpack::PackOptions options;
    options.source = source;
    options.out = out;
    options.platform = platform;
    options.extra = extra;
    return contentpack::ContentPacker::Pack(options, error);
}

// The two runs write to different folders, so an output path, a time or a directory order that got
// into the bytes would show as a difference.
TEST(ContentPackTest, TheSameFolderGivesTheSameBytes) {
    museum_test::ScratchDir dir;
    std::string error;
    ASSERT_TRUE(Pack(DemoSource(), dir / "one", error, "Android", DemoCommentary())) << error;
    ASSERT_TRUE(Pack(DemoSource(), dir / "two", error, "Android", DemoCommentary())) << error;
    auto one = Tree(dir / "one");
    EXPECT_EQ(one.size(), 4u);  // the catalog and three bundles
    EXPECT_EQ(one, Tree(dir / "two"));
    // The build packed the demo the same way.
    std::map<std::string, std::string> built;
    // This tree starts inside the platform folder while the other starts one level above it, so
    // the prefix is put back to make the names match.
    for (auto& [name, bytes] : Tree(fs::path(build_paths::kDemoContentDir) / "local" / "Android")) built["Android/" + name] = bytes;
    EXPECT_EQ(one, built);
}

class PackedDemoTest : public test::EngineFixture {};

// Follows the way of an asset from packing to use: the catalog is parsed from disk, the store gets
// a file URL for each bundle, and every asset listed in the catalog is loaded and, for sounds and
// pictures, its content checked.
TEST_F(PackedDemoTest, EveryAssetOfTheDemoLoads) {
    museum_test::ScratchDir dir;
    std::string error;
    auto packed = Pack(DemoSource(), dir / "out", error, "Debug", DemoCommentary());
    ASSERT_TRUE(packed) << error;
    auto catalog = eng::ContentCatalog::Parse(ReadTextFile(packed->catalog), "demo", error);
    ASSERT_TRUE(catalog) << error;
    auto shared = std::make_shared<const eng::ContentCatalog>(std::move(*catalog));
    eng::BundleStoreSettings settings;
    settings.cacheFolder = dir / "cache";
    // The closing slash matters: the bundle's name is appended directly to this root.
    const std::string root = "file://" + (dir / "out/Debug/").string();
    eng::BundleStore store(*engine, settings, [&](const eng::CatalogBundle& bundle, std::string&) {
        return std::optional<std::string>(root + bundle.name);
    });
    for (const auto& asset : shared->Assets()) {
        SCOPED_TRACE(asset.key);
        auto op = store.LoadAsync(shared, asset);
        // LoadAsync only starts the load, so engine frames are run until the operation is done.
        eng::FrameRunner(*engine, {kStep, false, 10.0}).Run([&] { return op.IsDone(); });
        // Has to be fatal, since the checks below dereference the result.
        ASSERT_TRUE(op.Succeeded()) << op.Error();
        if (asset.type == "AudioClip") {
            EXPECT_EQ((*op.Result())->As<eng::AudioClip>()->frequency, 22050);
        }
        if (asset.type == "Texture2D") {
            EXPECT_EQ((*op.Result())->As<eng::Image>()->Width(), 640) << "the demo targets are the place pictures";
        }
    }
    const auto* contentRoot = shared->FindAsset("ARContent");
    ASSERT_TRUE(contentRoot);
    // The whole list is compared, so a further dependency of this asset fails the test too.
    EXPECT_EQ(contentRoot->dependencies, std::vector<std::string>{"shared.bundle"});
}

// Makes the missing parent folders and replaces a file that is already there. Binary mode keeps
// the bytes as given on platforms that translate line ends.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each case gives a manifest and a part of the error it must cause. An earlier catalog lies in the
// output folder, and after the refusal it must be the only file there, with its text unchanged.
TEST(ContentPackTest, WrongInputWritesNothing) {
    struct Case {
        const char* what;
        std::string manifest;
        const char* error;
    };
    // A fragment without its outer braces: a case puts "{" before it and its own assets and "}"
    // after it.
    const std::string bundles = R"("bundles":[{"name":"a.bundle","folders":["a"]},{"name":"b.bundle","folders":["b"]}])";
    const Case cases[] = {
        {"no manifest", "", "no content.json"},
        {"not JSON", "{", "not a JSON object"},
        {"file in no bundle", "{" + bundles + R"(,"assets":[{"key":"K","file":"c/x.txt"}]})", "is in no bundle"},
        {"type unknown", "{" + bundles + R"(,"assets":[{"key":"K","file":"a/model.fbx"}]})", "give \"type\""},
        {"in two bundles", R"({"bundles":[{"name":"a.bundle","folders":["a"]},{"name":"b.bundle","folders":["a/sub"]}],"assets":[]})",
         "is in both"},
        {"folder outside", R"({"bundles":[{"name":"a.bundle","folders":["../a"]}],"assets":[]})", "not a relative path"},
        {"a link", R"({"bundles":[{"name":"l.bundle","folders":["l"]}],"assets":[]})", "links are not packed"},
        {"the app would refuse it", "{" + bundles + R"(,"assets":[{"key":"K","file":"a/x.txt"},{"key":"K","file":"b/y.txt"}]})",
         "would be refused by the app"},
        {"bad bundle name", R"({"bundles":[{"name":".hidden","folders":["a"]}],"assets":[]})", "would be refused by the app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        museum_test::ScratchDir dir;
        // All cases share this tree and only the manifest differs. The .fbx file is there for the
        // asset without a type, a/sub for the folder claimed by two bundles, and c for the file
        // that no bundle covers.
        Write(dir / "src/a/x.txt", "x");
        Write(dir / "src/a/model.fbx", "?");
        Write(dir / "src/a/sub/z.txt", "z");
        Write(dir / "src/b/y.txt", "y");
        Write(dir / "src/c/x.txt", "c");
        fs::create_directories(dir / "src/l");
        // The link leads out of the source folder, so following it would pack a file that is not
        // part of the content.
        fs::create_symlink("/etc/passwd", dir / "src/l/passwd");
        // An empty manifest text stands for a missing content.json, not for an empty file.
        if (!c.manifest.empty()) Write(dir / "src/content.json", c.manifest);
        Write(dir / "out/Android/catalog_muzeum.json", "earlier");
        std::string error;
        EXPECT_FALSE(Pack(dir / "src", dir / "out", error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{{"Android/catalog_muzeum.json", "earlier"}}));
    }
}

// The generated folder mirrors the source layout: a/made.txt goes into a.bundle because that
// bundle lists folder "a". Its own content.json adds assets but names no bundles.
TEST(ContentPackTest, GeneratedFilesJoinTheBundlesOfTheirFolders) {
    museum_test::ScratchDir dir;
    Write(dir / "src/content.json", R"({"bundles":[{"name":"a.bundle","folders":["a"]},{"name":"b.bundle","folders":["b"]}],
        "assets":[{"key":"X","file":"a/x.txt"}]})");
    Write(dir / "src/a/x.txt", "x");
    Write(dir / "src/b/y.txt", "y");
    Write(dir / "gen/a/made.txt", "made");
    Write(dir / "gen/speech/ignored.wav", "not in a bundle folder");
    Write(dir / "gen/content.json", R"({"assets":[{"key":"Made","file":"a/made.txt"}]})");
    std::string error;
    auto packed = Pack(dir / "src", dir / "out", error, "Android", dir / "gen");
    ASSERT_TRUE(packed) << error;
    // X from the source and Made from the generated folder. b/y.txt lies in a bundle folder, but
    // neither manifest lists it as an asset.
    EXPECT_EQ(packed->assets, 2u);
    auto catalog = eng::ContentCatalog::Parse(ReadTextFile(packed->catalog), "x", error);
    ASSERT_TRUE(catalog) << error;
    ASSERT_TRUE(catalog->FindAsset("Made"));
    EXPECT_EQ(catalog->FindAsset("Made")->bundle, "a.bundle");
    const auto bundle = ReadTextFile(dir / "out/Android/a.bundle");
    // Searches the raw bytes, so it relies on the bundle holding entry names or text uncompressed.
    EXPECT_NE(bundle.find("made"), std::string::npos);
    EXPECT_EQ(bundle.find("ignored"), std::string::npos);

    // A generated file may not stand in for one of the source folder.
    Write(dir / "gen/b/y.txt", "other");
    // The same relative path now exists in both folders, which is refused instead of one file
    // hiding the other.
    EXPECT_FALSE(Pack(dir / "src", dir / "out2", error, "Android", dir / "gen"));
    EXPECT_NE(error.find("b/y.txt is both in"), std::string::npos) << error;
}

// The output holds both streams, so error texts can be searched in it as well. A run longer than
// 60 s is stopped and fails the test.
test::ProgramRun RunPacker(const std::vector<std::string>& args) {
    return test::RunProgram(build_paths::kContentPack, args, 60);
}

// The exit code tells the kinds of failure apart: 2 for a command line that cannot be used, 1 for
// a valid one whose packing fails.
TEST(ContentPackTest, TheProgram) {
    museum_test::ScratchDir dir;
    auto [code, output] = RunPacker({"--source", DemoSource().string(), "--out", (dir / "out").string(), "--platform",
                                     "iOS", "--catalog", "catalog_test.json"});
    EXPECT_EQ(code, 0) << output;
    // The count depends on the demo content, so adding or removing a file packed into this bundle
    // changes it.
    EXPECT_NE(output.find("ar_main.bundle: 14 entries"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(dir / "out/iOS/catalog_test.json"));

    EXPECT_EQ(RunPacker({"--source"}).exitCode, 2);
    EXPECT_EQ(RunPacker({"--frobnicate", "x"}).exitCode, 2);
    auto failed = RunPacker({"--source", (dir / "nothing").string(), "--out", (dir / "out").string()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("content-pack: no content.json"), std::string::npos) << failed.output;
}

TEST(ContentPackTest, TheProgramsHelpAndRefusals) {
    auto [code, help] = RunPacker({"--help"});
    EXPECT_EQ(code, 0) << help;
    for (const char* option : {"--source DIR", "--out DIR", "--platform NAME", "--catalog FILE", "--load-path ROOT",
                               "-h,--help", "StandaloneWindows64 (default)", "catalog_muzeum.json"})
        EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // These cases also fix which fault is reported: a missing value comes before the check that
    // both folders were given, and of two stray words only the first is named.
    const Case cases[] = {
        {{"--source"}, "content-pack: --source needs a value\n"},
        {{"--out", "x", "--source"}, "content-pack: --source needs a value\n"},
        {{"--frobnicate", "x"}, "content-pack: unknown option --frobnicate\n"},
        {{"--source", "a", "--out", "b", "extra", "more"}, "content-pack: unknown option extra\n"},
        {{"--source", "a"}, "content-pack: --source and --out are needed\n"},
    };
    for (const auto& c : cases) {
        auto [status, output] = RunPacker(c.args);
        const std::string line = ::testing::PrintToString(c.args);
        EXPECT_EQ(status, 2) << line << "\n" << output;
        // rfind from position 0 matches only at the start, so the message has to come before the
        // usage text and before any other output.
        EXPECT_EQ(output.rfind(c.message, 0), 0u) << line << "\n" << output;
        EXPECT_NE(output.find("--load-path ROOT"), std::string::npos) << "the usage follows: " << output;
    }
    // The help ends the line where it stands.
    EXPECT_EQ(RunPacker({"--help", "--frobnicate"}).exitCode, 0);
    // Arguments are taken in order: the unknown option ends the run before --help is reached, the
    // reverse of the line above.
    EXPECT_EQ(RunPacker({"--frobnicate", "x", "--help"}).exitCode, 2);
}

}  // namespace
