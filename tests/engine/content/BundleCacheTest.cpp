/*
 * Tests the bundle cache on disk by itself, with no engine or server running. A catalog entry is
 * made from a name and its bytes, the bytes go through BeginWrite, Append and Commit, and each
 * case compares the files left in the folder with what Has and Verified report. Has goes by a
 * file's presence and size, while Verified hashes the content and deletes a file that fails. The
 * cases share a fixture whose cache works in a scratch folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/BundleCache.h"
#include "engine/content/Sha256.h"
#include "engine/core/LogCapture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WriteFile.h"

namespace {

namespace fs = std::filesystem;

// Size and hash come from the same bytes, so the entry matches exactly these bytes and a test
// makes a mismatch by sending others.
eng::CatalogBundle BundleOf(const std::string& name, const std::string& bytes) {
    return {name, bytes.size(), eng::Sha256::Hex(bytes), "{Root}"};
}

using test::WriteFile;

// Sorted because directory_iterator gives the entries in no fixed order.
std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BundleCacheTest : public ::testing::Test {
protected:
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
    museum_test::ScratchDir dir;
    // Members are initialised in the order of their declaration, so dir, folder and cache must
    // stay in this order.
    fs::path folder = dir / "ContentCache";
    eng::BundleCache cache{folder};
    const std::string bytes = std::string(3000, 'b');
    const eng::CatalogBundle bundle = BundleOf("ar_main.bundle", bytes);
};

TEST_F(BundleCacheTest, NamesAreHashesOfTheNameAndTheContent) {
    EXPECT_EQ(eng::BundleCache::FileName(bundle),
              eng::Sha256::Hex("ar_main.bundle") + "-" + bundle.sha256.substr(0, 16) + ".bundle");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(BundleCacheTest, AVerifiedWriteIsRenamedIntoPlace) {
    std::string error;
    auto part = cache.BeginWrite(bundle, error);
    ASSERT_TRUE(part) << error;
    ASSERT_TRUE(part->Append(bytes.substr(0, 1000), error));
    EXPECT_FALSE(cache.Has(bundle));  // only the ".part" file so far
    ASSERT_TRUE(part->Append(bytes.substr(1000), error));
    ASSERT_TRUE(part->Commit(error)) << error;
    EXPECT_EQ(Files(folder), std::vector<std::string>{eng::BundleCache::FileName(bundle)});
    EXPECT_TRUE(cache.Has(bundle));
    EXPECT_EQ(cache.Verified(bundle), cache.PathFor(bundle));
}

TEST_F(BundleCacheTest, AWrongWriteLeavesNothing) {
    struct Case {
        const char* what;
        std::string sent;
        const char* error;
    };
    // The bundle has 3000 bytes: 2999 fail on the length, 2999 plus a "c" have the right length
    // and fail on the hash, and 3001 exceed the limit.
    const Case cases[] = {
        {"cut short", bytes.substr(0, 2999), "came with 2999 bytes"},
        {"wrong hash", std::string(2999, 'b') + "c", "does not match the catalog"},
        {"too long", bytes + "x", "more than the 3000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto part = cache.BeginWrite(bundle, error);
        ASSERT_TRUE(part);
        bool ok = part->Append(c.sent, error) && part->Commit(error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(Files(folder).empty());
        EXPECT_FALSE(cache.Verified(bundle));
    }
}

TEST_F(BundleCacheTest, AWriteCutShortByTheEndOfTheProcessIsNoCachedBundle) {
    // What a killed process leaves: a ".part" file, or a whole file whose content is wrong.
    WriteFile(folder / (eng::BundleCache::FileName(bundle) + ".part"), bytes.substr(0, 100));
    eng::CatalogBundle other = BundleOf("shared.bundle", "shared bytes");
    // As long as the real content, 12 bytes, so the size check passes and the hash alone tells
    // them apart.
    WriteFile(cache.PathFor(other), "shared bytez");

    eng::BundleCache next(folder);
    EXPECT_EQ(next.RemoveLeftovers(), 1u);
    EXPECT_FALSE(next.Has(bundle));
    EXPECT_TRUE(next.Has(other));   // the right size: counted as cached until it is used
    EXPECT_FALSE(next.Verified(other));   // then hashed, found wrong and deleted
    EXPECT_TRUE(Files(folder).empty());
    EXPECT_TRUE(log->ContainsSubstring("The cached bundle shared.bundle is damaged and is fetched again"));
}

TEST_F(BundleCacheTest, ANewVersionReplacesTheOldOne) {
    std::string error;
    auto part = cache.BeginWrite(bundle, error);
    ASSERT_TRUE(part->Append(bytes, error) && part->Commit(error));
    // The file name carries part of the content hash, so the newer bundle gets another name and
    // the older file would stay if the cache did not remove it by bundle name.
    eng::CatalogBundle newer = BundleOf("ar_main.bundle", std::string(10, 'n'));
    part = cache.BeginWrite(newer, error);
    ASSERT_TRUE(part->Append(std::string(10, 'n'), error) && part->Commit(error)) << error;
    EXPECT_EQ(Files(folder), std::vector<std::string>{eng::BundleCache::FileName(newer)});
    EXPECT_EQ(cache.Remove("ar_main.bundle"), 1);
    EXPECT_TRUE(Files(folder).empty());
}

}  // namespace
