// Fetching map tiles into the cache: from a real museum-server on loopback serving an MBTiles made
// here (good, missing, corrupt and huge tiles), and from a plain test server for answers the museum
// server never gives (a 200 that is no PNG, a PNG too large) and to watch the transfers at once.

#include "engine/geo/TileFetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "engine/geo/TileCache.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/MapTileServer.h"
#include "tests/support/RunFramesUntil.h"
#include "tests/support/TestHttpServer.h"

namespace {

// Gives each test an engine whose frames carry the transfers forward, and a scratch folder for the
// cache. The fetcher and the cache are locals of the test body.
class TileFetcherTest : public test::EngineFixture {
protected:
    // The test body's locals are already gone here, while scratch, a member, is destroyed only
    // after TearDown has returned. The engine therefore ends between the two.
    void TearDown() override { engine.reset(); }

    // Runs frames until nothing is left to do. Both counts must be zero, because tiles over the
    // transfer limit wait in the queue while others are on their way. Callers assert the result,
    // so that a fetch that hangs fails there and not in a later check.
    bool Settle(eng::TileFetcher& fetcher) {
        return test::RunFramesUntil(*engine, [&] { return fetcher.InFlight() == 0 && fetcher.Queued() == 0; });
    }
    // Counts log lines that contain the text, not occurrences: a line that holds it twice adds
    // one.
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& line : log->Texts())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    hostcommon::ScratchDir scratch;
};

TEST_F(TileFetcherTest, AViewsTilesComeIntoTheCacheAndBadOnesFailOnceUntilTheirRetryTime) {
    std::vector<test::StoredTile> good;
    // The low bytes of x and y give the colour, 228 to 230 and 184 to 185 here, so the six
    // pictures differ and a tile stored under another tile's address would be noticed.
    for (int x = 35300; x < 35303; ++x)
        for (int y = 22200; y < 22202; ++y) good.push_back({16, x, y, test::SolidPng(uint8_t(x), uint8_t(y), 7)});
    auto stored = good;
    // The PNG signature is right and only the size is wrong: 1,536,008 bytes, above the cache's
    // limit of 1,048,576.
    stored.push_back({16, 35303, 22200, "\x89PNG\r\n\x1a\n" + std::string(1500 * 1024, 'x')});  // huge
    stored.push_back({16, 35303, 22201, "GIF89a not a png"});                                  // corrupt
    test::MapTileServer server(stored);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    eng::TileCache cache(scratch.path());
    // The base address is passed with a trailing slash; the UrlOf check below expects it not to be
    // doubled.
    eng::TileFetcher fetcher(eng::HttpClient::Get(), cache, server.BaseUrl() + "/");
    // A clock moved by hand, so the retry time can pass without the test waiting for it.
    double clock = 100;
    fetcher.SetClock([&clock] { return clock; });
    std::vector<eng::TileId> arrived;
    std::vector<eng::TileId> failed;
    fetcher.Arrived.Add([&](const eng::TileId& t) { arrived.push_back(t); });
    fetcher.Failed.Add([&](const eng::TileId& t) { failed.push_back(t); });

    eng::TileRange range{16, 35300, 35303, 22200, 22202};  // 4 × 3: 6 good, 2 bad, 4 missing
    fetcher.Want(range.Tiles());
    ASSERT_TRUE(Settle(fetcher));
    EXPECT_EQ(arrived.size(), good.size());
    // The 2 bad tiles and the 4 missing ones of row 22202 all raise Failed, but only the bad ones
    // leave a line in the log.
    EXPECT_EQ(failed.size(), 6u);
    for (const auto& tile : good) {
        const eng::TileId id{tile.z, tile.x, tile.y};
        EXPECT_EQ(cache.Read(fetcher.UrlOf(id)), tile.bytes) << id.Path();
    }
    EXPECT_EQ(fetcher.UrlOf({16, 35300, 22200}), server.BaseUrl() + "/tiles/16/35300/22200.png");
    EXPECT_EQ(cache.Count(), good.size());
    EXPECT_EQ(Count("[MAP] tile 16/35303/22200 cannot be fetched: ProtocolError 500"), 1);
    EXPECT_EQ(Count("[MAP] tile 16/35303/22201 cannot be fetched: ProtocolError 500"), 1);
    EXPECT_EQ(Count("16/35300/22202"), 0) << "a tile outside the server's map is no fault";

    // Asked again at once: nothing goes out, the cached tiles are not fetched again.
    arrived.clear();
    failed.clear();
    fetcher.Want(range.Tiles());
    // The clock still stands at 100, so the 6 failed tiles are held back by their retry time and
    // the 6 good ones by being in the cache.
    EXPECT_EQ(fetcher.InFlight() + fetcher.Queued(), 0u);
    // After the retry time the failed ones are tried again, and not logged again.
    clock += 11;
    fetcher.Want(range.Tiles());
    // At 111 the retry time has passed: 2 bad and 4 missing tiles go out again, while the 6 cached
    // ones stay at home.
    EXPECT_EQ(fetcher.InFlight() + fetcher.Queued(), 6u);
    ASSERT_TRUE(Settle(fetcher));
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(failed.size(), 6u);
    // Still the two lines of the first round, although the same tiles have now failed twice.
    EXPECT_EQ(Count("cannot be fetched"), 2);
    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST_F(TileFetcherTest, AnswersThatAreNoTileAreRefusedAndNeverCached) {
    test::TestHttpServer http;
    const std::string png = test::SolidPng(1, 2, 3);
    // Status 200 and the type image/png both claim a picture, so only a look at the bytes can tell
    // that this is none.
    http.Server().Get(R"(/tiles/1/0/0\.png)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>captive portal</html>", "image/png");
    });
    // Starts with the PNG signature, so it is the size of over 2 MiB that gets it refused; the log
    // shows DataError here and not the message about a wrong format.
    http.Server().Get(R"(/tiles/1/1/0\.png)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\x89PNG\r\n\x1a\n" + std::string(2 * 1024 * 1024, 'x'), "image/png");
    });
    http.Server().Get(R"(/tiles/1/0/1\.png)", [png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
    http.Start();
    eng::TileCache cache(scratch.path());
    eng::TileFetcher fetcher(eng::HttpClient::Get(), cache, http.Url());
    // The good tile is asked for together with the two bad ones, which shows that their failures
    // do not hold it up.
    fetcher.Want({{1, 0, 0}, {1, 1, 0}, {1, 0, 1}});
    ASSERT_TRUE(Settle(fetcher));
    EXPECT_FALSE(cache.Contains(fetcher.UrlOf({1, 0, 0})));
    EXPECT_FALSE(cache.Contains(fetcher.UrlOf({1, 1, 0})));
    EXPECT_EQ(cache.Read(fetcher.UrlOf({1, 0, 1})), png);
    EXPECT_EQ(Count("[MAP] tile 1/0/0 cannot be fetched: the answer is not a PNG"), 1);
    EXPECT_EQ(Count("[MAP] tile 1/1/0 cannot be fetched: DataError"), 1);
}

TEST_F(TileFetcherTest, AFewTransfersAtOnceAndTheSameTileNeverTwice) {
    test::TestHttpServer http;
    std::mutex mutex;
    // A multiset keeps repeats; a plain set would hide a tile that was requested twice.
    std::multiset<std::string> asked;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const std::string png = test::SolidPng(9, 9, 9);
    http.Server().Get(R"(/tiles/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        const int now = ++running;
        // Raises the recorded peak without a lock. A failed exchange reloads seen, so the loop
        // ends once this value is stored or another thread has recorded one at least as high. With
        // now = 3 and seen = 1, a thread that stores 2 in between makes the exchange fail, and the
        // next round tries 3 against 2.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        {
            std::lock_guard lock(mutex);
            asked.insert(req.path);
        }
        // Keeps each request open long enough for others to overlap it; with instant answers the
        // peak could stay at 1 and the last check would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        --running;
        res.set_content(png, "image/png");
    });
    http.Start();
    eng::TileCache cache(scratch.path());
    eng::TileFetcher fetcher(eng::HttpClient::Get(), cache, http.Url(), {.maxInFlight = 3});
    const auto tiles = eng::TileRange{10, 550, 553, 340, 342}.Tiles();  // 12 tiles
    fetcher.Want(tiles);
    // No frame has run yet, so Want itself starts transfers up to the limit: 3 of the 12 go out
    // and 9 wait.
    EXPECT_EQ(fetcher.InFlight(), 3u);
    EXPECT_EQ(fetcher.Queued(), 9u);
    // The view moves back and forth while they load: nothing is asked for twice.
    for (int i = 0; i < 5; ++i) {
        // The condition is never met, so this simply runs frames for about 30 ms, half the time a
        // request is held open. The repeated Want calls thus meet tiles that are queued, in flight
        // and already cached.
        test::RunFramesUntil(*engine, [] { return false; }, std::chrono::milliseconds(30));
        fetcher.Want(tiles);
        EXPECT_LE(fetcher.InFlight(), 3u);
    }
    ASSERT_TRUE(Settle(fetcher));
    EXPECT_EQ(cache.Count(), tiles.size());
    // The handlers fill the set on the server's threads, and the server is still running here.
    std::lock_guard lock(mutex);
    EXPECT_EQ(asked.size(), tiles.size());
    for (const auto& path : asked) EXPECT_EQ(asked.count(path), 1u) << path;
    EXPECT_LE(most.load(), 3);
    // The limit of 3 is strict, but the lower bound asks for just 2, because thread scheduling
    // does not guarantee that three handlers overlap.
    EXPECT_GE(most.load(), 2);
}

}  // namespace
