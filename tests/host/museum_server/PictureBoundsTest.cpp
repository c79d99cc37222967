// Pictures of the cloud role within bounds: never scaled up, at most 2048 px a side, and scaled
// pictures kept on disk under hashed names, made again when the stored picture is replaced or the
// kept one is damaged. The cache is also checked directly: its budget and one making per picture.

#include "engine/image/ImageCodec.h"
#include "host/museum-server/PictureCache.h"
#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace museum_test {
namespace {

namespace fs = std::filesystem;
using eng::ImageCodec;
using museum::PictureCache;

// Pictures need no key; the server has one, as a museum's cloud server does.
const char* const kPictureBoundsKey = "picture-bounds-key-0123";

// Each byte gets the same value, so the picture is one flat grey. Scaling leaves such a grey
// nearly unchanged, which lets a test recognise the source of a scaled picture by its first pixel.
std::string PictureBoundsPng(int width, int height, std::uint8_t value) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    std::fill(image.Pixels().begin(), image.Pixels().end(), value);
    auto bytes = ImageCodec::EncodePng(image);
    return {bytes.begin(), bytes.end()};
}

// The decoder gets a view of the string's bytes, not a copy made here, so the string must live
// through the call. When decoding fails, image is empty and error has the reason, which is why
// callers assert image first.
eng::DecodedImage PictureBoundsDecode(const std::string& bytes) {
    return ImageCodec::Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, eng::PixelFormat::Rgb24);
}

// One cloud server, one stored picture of 640 x 360 and one cache folder are shared by the tests.
// A test that replaces the stored picture has to put the grey 40 one back, because the others
// compare against it.
class PictureBoundsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    void SetUp() override { suite.Check(); }
    static void SetUpShared() {
        scratch = std::make_unique<ScratchDir>();
        scratch->Write("db/poi_content.json", R"([{"id":"p1"}])");
        scratch->Write("data/images/view.png", PictureBoundsPng(640, 360, 40));
        scratch->Write("key.txt", kPictureBoundsKey);
        server = std::make_unique<ServerProcess>(
            scratch->path(),
            std::vector<std::string>{"--role", "cloud", "--plain-http", "--db", (*scratch / "museum.db").string(),
                                     "--import-dir", (*scratch / "db").string(), "--data", (*scratch / "data").string(),
                                     "--api-key-file", (*scratch / "key.txt").string(), "--picture-cache",
                                     CacheDir().string(), "--scale-jobs", "1"});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        StopKeepingTheKeyOutOfTheLog(server, kPictureBoundsKey);
        scratch.reset();
    }

    // This and Source() are built from scratch at each call, so they can be used only between the
    // shared setup and the teardown.
    static fs::path CacheDir() { return *scratch / "picture-cache"; }
    static fs::path Source() { return *scratch / "data/images/view.png"; }
    // Where the server keeps the picture of the stored file as it is now, asked at this width.
    static fs::path EntryFor(int width) {
        return PictureCache(CacheDir(), 1u << 30)
            .PathOf(PictureCache::Key(Source(), fs::file_size(Source()), fs::last_write_time(Source()), width, 0));
    }
    static httplib::Result Get(const std::string& path) { return LocalClient(server->port()).Get(path.c_str()); }

    static std::unique_ptr<ScratchDir> scratch;
    static std::unique_ptr<ServerProcess> server;
    static inline test::SuiteSetup suite;
};
std::unique_ptr<ScratchDir> PictureBoundsTest::scratch;
std::unique_ptr<ServerProcess> PictureBoundsTest::server;

TEST_F(PictureBoundsTest, PicturesAreNeverScaledUpAndNoSideIsOver2048) {
    struct Case {
        const char* query;
        int status;
        int width;  // of the answer, when 200
        int height;
    };
    // With one side given, the other follows the 640:360 shape: w=320 gives 320 * 360 / 640 = 180
    // and h=90 gives 90 * 640 / 360 = 160. A request for 100 x 400 gets the stored picture,
    // although 100 alone would shrink it, because 400 is more than the stored height of 360. One
    // side over 2048 is enough for a 400, even beside w=10.
    const Case cases[] = {
        {"?w=4096", 400, 0, 0},
        {"?w=2049", 400, 0, 0},
        {"?h=2049&w=10", 400, 0, 0},
        {"?w=1000", 200, 640, 360},
        {"?w=2048&h=2048", 200, 640, 360},
        {"?h=361", 200, 640, 360},
        {"?w=100&h=400", 200, 640, 360},
        {"?w=320", 200, 320, 180},
        {"?h=90", 200, 160, 90},
    };
    // Encoding the same flat picture again must give the bytes written by the shared setup. The
    // comparison below rests on that.
    const std::string stored = PictureBoundsPng(640, 360, 40);
    for (const auto& c : cases) {
        auto result = Get(std::string("/download/image/view") + c.query);
        ASSERT_TRUE(result) << c.query;
        ASSERT_EQ(result->status, c.status) << c.query << ": " << result->body;
        if (c.status != 200) {
            EXPECT_NE(result->body.find("from 1 to 2048"), std::string::npos) << result->body;
            // A refusal has no picture to decode, so the remaining checks are left out for it.
            continue;
        }
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png") << c.query;
        auto decoded = PictureBoundsDecode(result->body);
        ASSERT_TRUE(decoded.image) << c.query << ": " << decoded.error;
        EXPECT_EQ(decoded.image->Width(), c.width) << c.query;
        EXPECT_EQ(decoded.image->Height(), c.height) << c.query;
        // Size alone would not show whether the picture had been decoded and encoded again. Equal
        // bytes show that the file was passed through.
        if (c.width == 640) {
            EXPECT_EQ(result->body, stored) << c.query << ": the stored picture as it is";
        }
    }
}

TEST_F(PictureBoundsTest, AScaledPictureIsKeptOnDiskAndMadeAgainWhenItsSourceOrItsFileChanges) {
    // This first request fills the cache for width 200. The steps after it build on one another:
    // plant, damage, replace.
    auto first = Get("/download/image/view?w=200");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const fs::path entry = EntryFor(200);
    ASSERT_TRUE(fs::is_regular_file(entry)) << entry << " under the hashed name";
    EXPECT_EQ(entry.filename().string().size(), 64u + std::string(".picture").size());

    // The second request is answered from the kept file: a different picture put there is what comes.
    const std::string planted = PictureBoundsPng(200, 113, 222);
    {
        PictureCache cache(CacheDir(), 1u << 30);
        std::string error;
        // The file name without its extension is the key, so storing under the stem overwrites the
        // very file that the server made.
        ASSERT_TRUE(cache.Store(entry.stem().string(), {false, planted}, error)) << error;
    }
    auto second = Get("/download/image/view?w=200");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, planted) << "served from the disk, not scaled again";

    // A damaged file is removed and the picture scaled again, and kept again whole.
    {
        // The inner block closes the stream, which writes its buffer out. Without it the request
        // below could still find the planted file or an empty one.
        std::ofstream out(entry, std::ios::binary | std::ios::trunc);
        out << "MPC1S" << std::string(40, 'x');
    }
    auto repaired = Get("/download/image/view?w=200");
    ASSERT_TRUE(repaired);
    ASSERT_EQ(repaired->status, 200) << repaired->body;
    auto decoded = PictureBoundsDecode(repaired->body);
    ASSERT_TRUE(decoded.image) << decoded.error;
    EXPECT_EQ(decoded.image->Width(), 200);
    // A value near 40 shows that the picture was scaled from the stored file. The planted one
    // would have given 222.
    EXPECT_NEAR(decoded.image->Pixels()[0], 40, 2);
    EXPECT_NE(server->Log().find("is damaged; it is made again"), std::string::npos) << server->Log();
    {
        // A new cache object reads the repaired file from the folder, so this checks what is on
        // disk and not just what the server answered.
        PictureCache cache(CacheDir(), 1u << 30);
        std::string problem;
        auto kept = cache.Load(entry.stem().string(), problem);
        ASSERT_TRUE(kept) << problem;
        EXPECT_EQ(kept->bytes, repaired->body);
    }

    // A replaced stored picture is never answered with the old one's scaled picture.
    scratch->Write("data/images/view.png", PictureBoundsPng(640, 360, 160));
    // The write time is part of the key, so it is moved to 5 seconds after the kept file's time.
    // That makes the new key differ even if both PNG files have the same size and were written
    // within one tick of the file clock.
    fs::last_write_time(Source(), fs::last_write_time(entry) + std::chrono::seconds(5));
    auto replaced = Get("/download/image/view?w=200");
    ASSERT_TRUE(replaced);
    ASSERT_EQ(replaced->status, 200) << replaced->body;
    auto fresh = PictureBoundsDecode(replaced->body);
    ASSERT_TRUE(fresh.image) << fresh.error;
    EXPECT_NEAR(fresh.image->Pixels()[0], 160, 2) << "the new picture";
    EXPECT_TRUE(fs::is_regular_file(EntryFor(200))) << "kept under a new name";
    // The old entry's name was taken before the replacement, so the comparison shows that the key
    // changed with the stored file.
    EXPECT_NE(EntryFor(200), entry);
    // Puts the shared picture back as the setup wrote it, for tests that run after this one.
    scratch->Write("data/images/view.png", PictureBoundsPng(640, 360, 40));
}

// A picture that takes a while to scale: a gradient, so that the file stays small.
std::string PictureBoundsLargePng() {
    eng::Image image(2048, 2048, eng::PixelFormat::Rgb24);
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.Row(y);
        // x counts bytes, three to a pixel, so a row has 2048 * 3 = 6144 steps. The mask wraps the
        // sum: in row 0, byte 255 holds 255 and byte 256 starts again at 0.
        for (int x = 0; x < image.Width() * 3; ++x) row[x] = static_cast<std::uint8_t>((x + y) & 0xff);
    }
    auto bytes = ImageCodec::EncodePng(image);
    return {bytes.begin(), bytes.end()};
}

// Runs its own server with one scaling job and a queue of 0, so that a second scaling has nowhere
// to wait while the first is running.
TEST(PictureQueueServerTest, OneScalingPlaceRequestsForOnePictureShareItOthersAreTurnedAway) {
    ScratchDir scratch;
    scratch.Write("db/poi_content.json", R"([{"id":"p1"}])");
    scratch.Write("data/images/large.png", PictureBoundsLargePng());
    ServerProcess server(scratch.path(),
                         {"--role", "cloud", "--plain-http", "--db", (scratch / "museum.db").string(), "--import-dir",
                          (scratch / "db").string(), "--data", (scratch / "data").string(), "--scale-jobs", "1",
                          "--scale-queue", "0"});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    constexpr int kAtOnce = 6;
    struct Answer {
        int status = 0;  // 0: none came
        std::string body;
        std::string retryAfter;
    };
    // Sends six requests from six threads and returns when all have ended. The path comes from the
    // caller's function, called with the request's index, so one helper serves both the equal and
    // the differing requests.
    auto askAtOnce = [&](auto&& pathOf) {
        // The vector gets its full size before the threads start, and each thread writes just its
        // own element. No element moves and no lock is needed.
        std::vector<Answer> answers(kAtOnce);
        std::vector<std::thread> threads;
        for (int i = 0; i < kAtOnce; ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run. The other captures are references, which stay valid since all threads
            // are joined before the function returns.
            threads.emplace_back([&, i] {
                auto client = LocalClient(server.port());
                client.set_read_timeout(60);
                // When no answer comes, the element keeps status 0, which is neither 200 nor 503,
                // so the checks below report it.
                if (auto result = client.Get(pathOf(i).c_str())) {
                    answers[static_cast<std::size_t>(i)] = {result->status, result->body,
                                                            result->get_header_value("Retry-After")};
                }
            });
        }
        for (auto& thread : threads) thread.join();
        return answers;
    };

    // The same size at once: one scales, the others take its picture instead of a place.
    for (const auto& answer : askAtOnce([](int) { return std::string("/download/image/large?w=500"); })) {
        EXPECT_EQ(answer.status, 200) << answer.body;
    }
    // Other sizes at once: one place and no waiting places, so some are turned away.
    int busy = 0;
    int scaled = 0;
    // The widths 600 to 605 are six different pictures, none of them made by the round before, so
    // no request can take another's result.
    for (const auto& answer : askAtOnce([](int i) { return "/download/image/large?w=" + std::to_string(600 + i); })) {
        if (answer.status == 200) {
            ++scaled;
            continue;
        }
        ASSERT_EQ(answer.status, 503) << answer.body;
        EXPECT_NE(ParseJson(answer.body).value("error", "").find("busy scaling pictures"), std::string::npos)
            << answer.body;
        EXPECT_EQ(answer.retryAfter, "5");
        ++busy;
    }
    // How many get through depends on timing: a request that arrives after a scaling has ended
    // finds the place free. So at least one of each kind is asked for, not an exact split.
    EXPECT_GE(scaled, 1);
    EXPECT_GE(busy, 1) << "six scalings of a large picture at once with one place";
    EXPECT_NE(server.Log().find("every scaling place is taken"), std::string::npos) << server.Log();
    const int exitCode = server.Stop();
    EXPECT_EQ(exitCode, 0) << server.Log();
}

TEST(PictureCacheTest, TheBudgetRemovesTheLeastRecentlyUsedEntries) {
    ScratchDir dir;
    PictureCache cache(dir / "cache", 1000);
    std::string error;
    // Three entries take 3 * 287 = 861 bytes and a fourth would make 1148, so storing it must
    // remove exactly one to get back under 1000.
    const std::string picture(250, 'p');  // 287 bytes kept: three fit in 1000
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        // The widths 1 to 3 are what makes the keys differ, as path, size and time stay the same.
        // The key function below builds the same names again from the numbers 1 to 3.
        const std::string key = PictureCache::Key("a.png", 1, stamp, i + 1, 0);
        ASSERT_TRUE(cache.Store(key, {false, picture}, error)) << error;
        // Each older than the next, as written one after the other a minute apart.
        fs::last_write_time(cache.PathOf(key), stamp + std::chrono::minutes(i));
    }
    const auto key = [&](int i) { return PictureCache::Key("a.png", 1, stamp, i, 0); };
    std::string problem;
    // By its file time, entry 1 is the oldest and would be the one to go. Loading it must renew
    // its place in the order, which leaves entry 2 as the oldest.
    ASSERT_TRUE(cache.Load(key(1), problem)) << "used now: the newest";
    ASSERT_TRUE(cache.Store(key(4), {false, picture}, error)) << error;
    EXPECT_TRUE(fs::exists(cache.PathOf(key(1))));
    EXPECT_FALSE(fs::exists(cache.PathOf(key(2)))) << "the least recently used went";
    EXPECT_TRUE(fs::exists(cache.PathOf(key(3))));
    EXPECT_TRUE(fs::exists(cache.PathOf(key(4))));
    EXPECT_LE(cache.StoredBytes(), 1000u);
    // A cache opened again on the folder counts what is there.
    EXPECT_EQ(PictureCache(dir / "cache", 1000).StoredBytes(), cache.StoredBytes());
    // No removal could make room for 2000 bytes within 1000, so Store has to return false.
    EXPECT_FALSE(cache.Store(key(5), {false, std::string(2000, 'p')}, error)) << "larger than the whole budget";
}

TEST(PictureCacheTest, OneRequestMakesAPictureTheOthersAskingAtOnceTakeIt) {
    ScratchDir dir;
    PictureCache cache(dir / "cache", 1u << 20);
    const std::string key = PictureCache::Key("a.png", 1, fs::file_time_type{}, 10, 0);
    // The first Begin for a key returns true and makes the caller responsible for the picture.
    // Until Finish is called for that key, further calls return false and those callers use Await.
    ASSERT_TRUE(cache.Begin(key));
    EXPECT_FALSE(cache.Begin(key)) << "already being made";
    // The waiter thread writes this variable and the test reads it after join(), so the two do not
    // touch it at the same time.
    std::optional<PictureCache::Entry> awaited;
    std::thread waiter([&] { awaited = cache.Await(key, std::chrono::seconds(5)); });
    // Gives the waiter time to get into Await before Finish ends the making. Await returns nothing
    // for a key that is not being made, as the check on another name below shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cache.Finish(key, PictureCache::Entry{false, "made once"});
    waiter.join();
    ASSERT_TRUE(awaited);
    EXPECT_EQ(awaited->bytes, "made once");
    // This also opens a new making that nobody finishes yet, which the 10 ms wait below needs in
    // order to run into its limit.
    EXPECT_TRUE(cache.Begin(key)) << "finished: the next request may make it again";
    EXPECT_FALSE(cache.Await("other", std::chrono::milliseconds(1))) << "nothing is being made under that name";
    EXPECT_FALSE(cache.Await(key, std::chrono::milliseconds(10))) << "a making that takes too long is not waited for";
    // Ends the making without a picture, so that the second successful Begin also has its Finish.
    cache.Finish(key, std::nullopt);
}

}  // namespace
}  // namespace museum_test
