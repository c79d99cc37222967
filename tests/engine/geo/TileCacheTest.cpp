// The disk cache of map tiles: hashed names, atomic writes, the byte budget with the tiles used
// longest ago going first (also across a restart), and files that are no tile.

#include "engine/geo/TileCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/content/Sha256.h"
#include "engine/core/LogCapture.h"
#include "engine/image/ImageCodec.h"
#include "host/common/ScratchDir.h"

namespace {

// A PNG of exactly `bytes` bytes: a real picture with padding after its end, which decoders ignore
// and the budget counts.
std::string TileCacheTestPng(std::uint8_t shade, std::size_t bytes) {
    eng::Image image(4, 4, eng::PixelFormat::Rgb24);
    for (auto& b : image.Pixels()) b = shade;
    auto encoded = eng::ImageCodec::EncodePng(image);
    std::string png(encoded.begin(), encoded.end());
    if (png.size() < bytes) png.resize(bytes, '\0');
    return png;
}

std::vector<std::string> TileCacheTestFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kUrlA = "http://127.0.0.1:8080/tiles/16/35300/22200.png";
const std::string kUrlB = "http://127.0.0.1:8080/tiles/16/35301/22200.png";
const std::string kUrlC = "http://127.0.0.1:8080/tiles/16/35302/22200.png";
const std::string kUrlD = "http://127.0.0.1:8080/tiles/16/35303/22200.png";

TEST(TileCacheTest, TilesAreFilesNamedByTheirUrlsHashWrittenWhole) {
    hostcommon::ScratchDir scratch;
    eng::TileCache cache(scratch.path());
    const std::string png = TileCacheTestPng(10, 500);
    ASSERT_TRUE(cache.Put(kUrlA, png));
    EXPECT_EQ(cache.FileFor(kUrlA), scratch / "MapTiles" / (eng::Sha256::Hex(kUrlA) + ".png"));
    EXPECT_EQ(TileCacheTestFiles(scratch / "MapTiles"), std::vector<std::string>{eng::Sha256::Hex(kUrlA) + ".png"});
    EXPECT_EQ(cache.Read(kUrlA), png);
    EXPECT_FALSE(cache.Read(kUrlB));
    // A second write replaces the first whole.
    const std::string other = TileCacheTestPng(20, 700);
    ASSERT_TRUE(cache.Put(kUrlA, other));
    EXPECT_EQ(cache.Read(kUrlA), other);
    EXPECT_EQ(cache.Bytes(), 700u);
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(TileCacheTest, TheBudgetDropsTheTilesUsedLongestAgoAlsoAfterARestart) {
    hostcommon::ScratchDir scratch;
    {
        eng::TileCache cache(scratch.path(), 3000);
        for (const auto& url : {kUrlA, kUrlB, kUrlC}) {
            ASSERT_TRUE(cache.Put(url, TileCacheTestPng(1, 1000)));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // distinct modification times
        }
        ASSERT_TRUE(cache.Read(kUrlA));  // A is now the newest use
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(cache.Put(kUrlD, TileCacheTestPng(2, 1000)));
        EXPECT_TRUE(cache.Contains(kUrlA));
        EXPECT_FALSE(cache.Contains(kUrlB));
        EXPECT_FALSE(std::filesystem::exists(cache.FileFor(kUrlB)));
        EXPECT_TRUE(cache.Contains(kUrlC));
        EXPECT_TRUE(cache.Contains(kUrlD));
        EXPECT_EQ(cache.Bytes(), 3000u);
        // A tile larger than the whole budget is not kept, and costs nothing else.
        EXPECT_FALSE(cache.Put(kUrlB, TileCacheTestPng(3, 4000)));
        EXPECT_EQ(cache.Count(), 3u);
    }
    // The next run with a smaller budget keeps the two used last: A and D.
    eng::TileCache cache(scratch.path(), 2000);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_TRUE(cache.Contains(kUrlA));
    EXPECT_TRUE(cache.Contains(kUrlD));
    EXPECT_FALSE(cache.Contains(kUrlC));
    EXPECT_EQ(TileCacheTestFiles(scratch / "MapTiles").size(), 2u);
}

TEST(TileCacheTest, FilesThatAreNoTileAreDeletedAndReadAsMissing) {
    hostcommon::ScratchDir scratch;
    auto log = eng::LogCapture::Install();
    {
        eng::TileCache cache(scratch.path());
        ASSERT_TRUE(cache.Put(kUrlA, TileCacheTestPng(1, 300)));
        ASSERT_TRUE(cache.Put(kUrlB, TileCacheTestPng(1, 300)));
        ASSERT_TRUE(cache.Put(kUrlC, TileCacheTestPng(1, 300)));
        // Damaged behind the cache's back: cut short to nothing, overwritten with text, grown huge.
        std::ofstream(cache.FileFor(kUrlA), std::ios::trunc).flush();
        std::ofstream(cache.FileFor(kUrlB), std::ios::trunc) << "<html>proxy error</html>";
        std::ofstream(cache.FileFor(kUrlC), std::ios::app) << std::string(eng::TileCache::kMaxTileBytes, 'x');
        for (const auto& url : {kUrlA, kUrlB, kUrlC}) {
            EXPECT_FALSE(cache.Read(url)) << url;
            EXPECT_FALSE(cache.Contains(url)) << url;
            EXPECT_FALSE(std::filesystem::exists(cache.FileFor(url))) << url;
        }
        EXPECT_EQ(cache.Bytes(), 0u);
        EXPECT_TRUE(log->ContainsSubstring("is damaged (not a PNG), removed")) << ::testing::PrintToString(log->Texts());
        EXPECT_TRUE(log->ContainsSubstring("(1048876 bytes), removed"));
        // What is no PNG is never stored.
        EXPECT_FALSE(cache.Put(kUrlD, "GIF89a..."));
        EXPECT_FALSE(cache.Contains(kUrlD));
    }
    // A half-written file of a run that ended mid-write, and a stranger, are cleared at the start.
    scratch.Write("MapTiles/" + eng::Sha256::Hex(kUrlA) + ".png.tmp-4242", "half a tile");
    scratch.Write("MapTiles/notes.txt", "x");
    eng::TileCache cache(scratch.path());
    EXPECT_TRUE(TileCacheTestFiles(scratch / "MapTiles").empty());
    EXPECT_EQ(cache.Count(), 0u);
}

}  // namespace
