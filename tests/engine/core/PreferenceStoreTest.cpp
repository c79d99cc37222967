/*
 * Checks that PreferenceStore keeps typed values in memory, writes them only on Save and reads
 * them back on Open. Each test works on a prefs.json in a directory of its own and often opens a
 * second store on it, so that what is read can only have come from the disk. Two tests cover
 * trouble: a damaged file is moved aside, and a failed save leaves the earlier file as it was.
 */
#include "engine/core/PreferenceStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/LogCapture.h"

namespace {

namespace fs = std::filesystem;

class PreferenceStoreTest : public ::testing::Test {
protected:
    // The process id and the test's name keep parallel runs apart. Removing the directory first
    // clears what an interrupted run with the same name may have left.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("prefs-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "prefs.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a store opens it.
    void WriteFile(const std::string& text) { std::ofstream(file) << text; }

    fs::path dir, file;
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
};

TEST_F(PreferenceStoreTest, ValuesSurviveASaveAndAReopenWithTheirTypes) {
    {
        eng::PreferenceStore prefs;
        prefs.Open(file);
        prefs.SetInt("FORCEMODE", 1);
        prefs.SetFloat("volume", 0.25f);
        prefs.SetString("selected-locale", "cs");
        prefs.SetString("with \"quotes\" and ünïcode", "ok");
        ASSERT_TRUE(prefs.Save());
    }
    // The first store is gone by now, so these values must come from the file.
    eng::PreferenceStore prefs;
    prefs.Open(file);
    EXPECT_EQ(prefs.GetInt("FORCEMODE"), 1);
    EXPECT_FLOAT_EQ(prefs.GetFloat("volume"), 0.25f);
    EXPECT_EQ(prefs.GetString("selected-locale"), "cs");
    EXPECT_EQ(prefs.GetString("with \"quotes\" and ünïcode"), "ok");
    // Another type than the stored one reads as the default.
    EXPECT_EQ(prefs.GetInt("selected-locale", 7), 7);
    EXPECT_EQ(prefs.GetString("FORCEMODE", "d"), "d");
    EXPECT_FALSE(prefs.HasKey("missing"));
}

TEST_F(PreferenceStoreTest, SetDoesNotWriteUntilSaveAndSaveLeavesNoTemporaryFile) {
    eng::PreferenceStore prefs;
    prefs.Open(file);
    prefs.SetInt("a", 1);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(prefs.Save());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // SaveCount counts real writes: the second Save below finds nothing changed and leaves it at
    // 1.
    EXPECT_EQ(prefs.SaveCount(), 1);
    prefs.Save();  // nothing changed
    EXPECT_EQ(prefs.SaveCount(), 1);
}

TEST_F(PreferenceStoreTest, ADamagedFileIsSetAsideWithAWarningAndTheStoreStartsEmpty) {
    // The rows move from broken syntax to valid JSON of the wrong shape: an array as root, a
    // string where an integer belongs, a version that is unknown, a string or a fraction, and
    // seven nested arrays in place of a number.
    const char* damaged[] = {"{not json", "[1,2]", R"({"version":1,"entries":{"k":{"int":"x"}}})",
                             R"({"version":9,"entries":{}})", R"({"version":"1","entries":{}})",
                             R"({"version":1.5,"entries":{}})",
                             R"({"version":1,"entries":{"k":{"int":[[[[[[[1]]]]]]]}}})"};
    for (const char* text : damaged) {
        WriteFile(text);
        eng::PreferenceStore prefs;
        prefs.Open(file);
        EXPECT_FALSE(prefs.HasKey("k")) << text;
        EXPECT_FALSE(fs::exists(file)) << text;
        auto aside = file;
        // Appends to the file name itself, giving prefs.json.damaged; the / operator would name a
        // child of prefs.json.
        aside += ".damaged";
        ASSERT_TRUE(fs::exists(aside)) << text;
        std::ifstream in(aside);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, text) << "the damaged bytes are kept for inspection";
        EXPECT_TRUE(log->ContainsSubstring("is damaged")) << text;
        // The next row must not pass on this row's file or warning.
        fs::remove(aside);
        log->Clear();
    }
}

TEST_F(PreferenceStoreTest, DeleteKeyAndDeleteAll) {
    // No file is opened here: setting and deleting work on the values in memory.
    eng::PreferenceStore prefs;
    prefs.SetInt("a", 1);
    prefs.SetInt("b", 2);
    prefs.DeleteKey("a");
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_TRUE(prefs.HasKey("b"));
    prefs.DeleteAll();
    EXPECT_FALSE(prefs.HasKey("b"));
}

TEST_F(PreferenceStoreTest, AFailedSaveKeepsThePreviousFile) {
    eng::PreferenceStore prefs;
    prefs.Open(file);
    prefs.SetInt("a", 1);
    ASSERT_TRUE(prefs.Save());
    // A folder where the temporary file should go makes the write fail, also for root.
    auto blocker = file;
    // This has to be the very name that Save writes to before renaming. If that naming changes,
    // the folder blocks nothing and Save succeeds.
    blocker += ".tmp-" + std::to_string(::getpid());
    fs::create_directory(blocker);
    prefs.SetInt("a", 2);
    EXPECT_FALSE(prefs.Save());
    // The value 2 is still marked as unsaved, so the failure does not lose track of the change.
    EXPECT_TRUE(prefs.IsDirty());
    fs::remove(blocker);
    eng::PreferenceStore reread;
    reread.Open(file);
    EXPECT_EQ(reread.GetInt("a"), 1);
    EXPECT_TRUE(log->ContainsSubstring("Could not save the preferences"));
}

}  // namespace
