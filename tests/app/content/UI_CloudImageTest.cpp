// The cloud picture element against a real HTTP server on loopback: the image URL, the markers,
// a second request that aborts the first, the disk cache across starts, a damaged cache file and
// ids that would leave their path segment.

#include "app/content/UI_CloudImage.h"
#include "app/content/RemoteConfigManagerUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/Platform.h"
#include "engine/core/SceneManager.h"
#include "engine/image/ImageCodec.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TestHttpServer.h"

namespace fs = std::filesystem;

namespace {

// A 3 x 2 picture with a different colour in every pixel.
eng::Image Picture() {
    // Six pixels of four bytes give i from 0 to 23, so the values run from 5 to 235 and none wraps
    // round. Alpha varies too, so the pixel comparisons also cover it.
    eng::Image image(3, 2, eng::PixelFormat::Rgba32);
    for (std::size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<uint8_t>(i * 10 + 5);
    return image;
}

// PNG is lossless, so a picture that went through the server or the cache can be compared with
// Picture() byte for byte.
std::string PictureBytes() {
    auto png = eng::ImageCodec::EncodePng(Picture());
    return std::string(png.begin(), png.end());
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string, so
// callers check for that.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The server and the cache folder last for the whole test while StartApp() replaces the engine.
// That is how a test sees what survives a restart.
class CloudImageTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto& routes = server.Server();
        // The handler runs on a thread of the server, not on the test's. The pattern accepts
        // slashes as well, so an id that spread over several segments below image/ would still be
        // counted.
        routes.Get(R"(/db/download/image/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The lock covers only the counters and ends before the delay for "slow".
                // Otherwise Requests() would block for those 400 milliseconds.
                std::lock_guard lock(mutex);
                ++requests;
                lastTarget = request.target;
            }
            const std::string id = request.matches[1];
            // The delay keeps the download open long enough for a test to abort it.
            if (id == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (id == "missing") {
                response.status = 404;
                return;
            }
            // This answer is a successful one with a picture type, so the failure comes only when
            // the body is decoded.
            if (id == "broken") {
                response.set_content("not a picture", "image/png");
                return;
            }
            response.set_content(PictureBytes(), "image/png");
        });
        // The routes are in place before the server starts, and it starts before StartApp() asks
        // for its URL.
        server.Start();
        StartApp();
    }

    // One start of the app: a fresh engine on the same cache folder.
    void StartApp() {
        // The old engine goes first. With the assignment alone, the new one would be built while
        // the old one still existed, both on the same cache folder.
        if (engine) engine.reset();
        engine = std::make_unique<eng::Engine>();
        engine->GetPlatform().cachePath = cache.path().string();
        engine->Scenes().Define("UI", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("UI");
        auto& root = scene.CreateRoot("Root");
        config = &root.Add<RemoteConfigManagerUtils>();
        // Setting the address directly spares these tests an initialization of the remote
        // configuration.
        config->dbUrl = server.Url("/db");
        // The name matters: the error lines checked below begin with it.
        auto& element = root.CreateChild("DocumentImage");
        image = &element.Add<eng::UIImage>();
        loading = &element.CreateChild("Loading");
        error = &element.CreateChild("Error");
        cloud = &element.Add<UI_CloudImage>();
        cloud->image = image;
        cloud->loadingSprite = loading;
        cloud->errorSprite = error;
        cloud->remoteConfig = config;
        Step();
    }

    // Frames until the element has no download running (ten seconds of wall time at most).
    void WaitForDownload() {
        // A real server answers in real time, so the limit is a clock and not a number of frames.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (cloud->IsDownloading() && std::chrono::steady_clock::now() < end) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_FALSE(cloud->IsDownloading()) << "the download did not end";
        Step();
    }

    // The handler may be writing at the same moment, so reads take the same lock and return a
    // copy.
    int Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }
    std::string LastTarget() {
        std::lock_guard lock(mutex);
        return lastTarget;
    }
    std::string Db() const { return server.Url("/db"); }

    // What the server's handler writes is declared first: the server stops (and waits for a
    // request still in its handler) before these go.
    std::mutex mutex;
    int requests = 0;
    std::string lastTarget;
    hostcommon::ScratchDir cache{"cloud-image-test"};
    test::TestHttpServer server;

    // These point into the current engine's scene. StartApp() sets them again, and a copy kept
    // from before a restart is no longer valid.
    RemoteConfigManagerUtils* config = nullptr;
    UI_CloudImage* cloud = nullptr;
    eng::UIImage* image = nullptr;
    eng::SceneObject* loading = nullptr;
    eng::SceneObject* error = nullptr;
};

TEST(CloudImageUrl, QueryHoldsOnlyTheDimensionsAboveZero) {
    struct Case {
        int width, height;
        const char* query;
    };
    // Zero and negative sizes are both left out. Each size that stays brings its own "&", so 350
    // by 0 gives "?w=350&", and with none left even the "?" is gone.
    const Case cases[] = {
        {70, 120, "?w=70&h=120&"}, {-1, -1, ""}, {0, 120, "?h=120&"}, {350, 0, "?w=350&"}, {0, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UI_CloudImage::BuildURL("https://db.test", "abc", c.width, c.height),
                  std::string("https://db.test/download/image/abc") + c.query)
            << c.width << " x " << c.height;
    }
}

TEST(CloudImageUrl, IdIsOnePercentEncodedPathSegment) {
    // The dots are encoded along with the slash. A bare ".." could be resolved as a step up to the
    // parent path.
    EXPECT_EQ(UI_CloudImage::BuildURL("https://db.test", "../admin?x=1#top", 0, 0),
              "https://db.test/download/image/%2E%2E%2Fadmin%3Fx%3D1%23top");
    EXPECT_EQ(UI_CloudImage::BuildURL("https://db.test", "Old_Town-1", 0, 0),
              "https://db.test/download/image/Old_Town-1");
    // Characters beyond ASCII are encoded as their UTF-8 bytes, so "á" becomes %C3%A1. A blank
    // becomes %20, not a plus sign.
    EXPECT_EQ(UI_CloudImage::BuildURL("https://db.test", "ná dvoře", 0, 0),
              "https://db.test/download/image/n%C3%A1%20dvo%C5%99e");
}

// The name depends on the whole URL, including the query, so the same picture in two sizes has two
// cache files.
TEST(CloudImageUrl, CacheFileIsTheUpperCaseDigestOfTheUrl) {
    // SHA-256 of "abc".
    EXPECT_EQ(UI_CloudImage::CacheFile("/tmp/c", "abc"),
              fs::path("/tmp/c/CloudImageCache/BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD.png"));
}

TEST_F(CloudImageTest, SetAsksForTheSizedUrlAndShowsThePicture) {
    cloud->Set("abc", 70, 120);
    EXPECT_EQ(cloud->URL(), Db() + "/download/image/abc?w=70&h=120&");
    // No frame has run yet: Set() itself shows the loading marker and hides the picture.
    EXPECT_TRUE(loading->ActiveSelf());
    EXPECT_FALSE(image->IsEnabled());
    WaitForDownload();
    EXPECT_EQ(LastTarget(), "/db/download/image/abc?w=70&h=120&");
    ASSERT_NE(cloud->Texture(), nullptr);
    EXPECT_EQ(cloud->Texture()->Pixels(), Picture().Pixels());
    // The element and the UI image share one texture object, not two equal copies.
    EXPECT_EQ(image->texture, cloud->Texture());
    EXPECT_TRUE(image->preserveAspect);
    EXPECT_TRUE(image->IsEnabled());
    EXPECT_FALSE(loading->ActiveSelf());
    EXPECT_FALSE(error->ActiveSelf());
    // Cached as PNG, under the hashed name, with no temporary file left beside it.
    auto file = UI_CloudImage::CacheFile(cache.path(), cloud->URL());
    ASSERT_TRUE(fs::exists(file));
    auto decoded = eng::ImageCodec::DecodeFile(file, eng::PixelFormat::Rgba32);
    ASSERT_TRUE(decoded.image) << decoded.error;
    EXPECT_EQ(decoded.image->Pixels(), Picture().Pixels());
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CloudImageTest, EmptyIdOrUrlChangesNothing) {
    cloud->Set("abc", -1, -1);
    WaitForDownload();
    ASSERT_EQ(Requests(), 1);
    cloud->Set("", 70, 120);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "Image ID is empty"));
    // An empty id is turned away before anything is touched, so the earlier URL and picture stay.
    EXPECT_EQ(cloud->URL(), Db() + "/download/image/abc");
    EXPECT_TRUE(image->IsEnabled());

    cloud->SetURL("");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "No URL set for CloudImage"));
    // Unlike an empty id, an empty URL does hide the picture.
    EXPECT_FALSE(image->IsEnabled());
    // These frames give a request started by mistake the time to show up in the count.
    Step(3);
    EXPECT_EQ(Requests(), 1);
}

TEST_F(CloudImageTest, SecondSetWhileDownloadingAbortsTheFirst) {
    cloud->Set("slow", 0, 0);
    // Kept now because the second Set() replaces the URL, while the log lines and the cache check
    // need the first one.
    std::string slowUrl = cloud->URL();
    Step();
    ASSERT_TRUE(cloud->IsDownloading());
    cloud->Set("abc", 0, 0);
    // The warning is there as soon as Set() returns. The error line for the same URL is checked
    // only after the wait.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "Previous download was aborted: " + slowUrl));
    WaitForDownload();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "DocumentImage - Download failed or was aborted: " + slowUrl));
    ASSERT_NE(cloud->Texture(), nullptr);
    EXPECT_TRUE(image->IsEnabled());
    EXPECT_FALSE(loading->ActiveSelf());
    // Only the finished picture is cached.
    EXPECT_FALSE(fs::exists(UI_CloudImage::CacheFile(cache.path(), slowUrl)));
    EXPECT_TRUE(fs::exists(UI_CloudImage::CacheFile(cache.path(), cloud->URL())));
}

TEST_F(CloudImageTest, TheNextStartShowsTheCachedPictureWithoutARequest) {
    cloud->Set("abc", 700, 400);
    WaitForDownload();
    ASSERT_EQ(Requests(), 1);

    // The new engine has no picture in memory, so only the file on disk can supply one.
    StartApp();
    log->Clear();
    cloud->Set("abc", 700, 400);
    // At once, in the same call.
    ASSERT_NE(cloud->Texture(), nullptr);
    EXPECT_EQ(cloud->Texture()->Pixels(), Picture().Pixels());
    EXPECT_TRUE(image->IsEnabled());
    EXPECT_FALSE(loading->ActiveSelf());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Loaded image from cache: " + cloud->URL()));
    Step(5);
    // The server was not restarted, so its count still includes the first download, and 1 means
    // that nothing was added.
    EXPECT_EQ(Requests(), 1);
}

TEST_F(CloudImageTest, DamagedCacheFileIsRemovedAndFetchedAgain) {
    cloud->Set("abc", 0, 0);
    WaitForDownload();
    auto file = UI_CloudImage::CacheFile(cache.path(), cloud->URL());
    // The intact bytes are read first, and the check makes sure that there is something to cut in
    // half.
    std::string good = ReadFile(file);
    ASSERT_FALSE(good.empty());
    // A write cut short by a crash leaves the first bytes only.
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << good.substr(0, good.size() / 2); }

    StartApp();
    cloud->Set("abc", 0, 0);
    EXPECT_TRUE(log->ContainsSubstring("Cached image is damaged"));
    // The damage is found inside Set(), which goes straight on to a download, with no second call
    // needed.
    EXPECT_TRUE(loading->ActiveSelf());
    WaitForDownload();
    EXPECT_EQ(Requests(), 2);
    ASSERT_NE(cloud->Texture(), nullptr);
    EXPECT_EQ(cloud->Texture()->Pixels(), Picture().Pixels());
    // Decoding the file again shows that the new download replaced the damaged half with a
    // complete picture.
    auto decoded = eng::ImageCodec::DecodeFile(file, eng::PixelFormat::Rgba32);
    ASSERT_TRUE(decoded.image) << decoded.error;
}

TEST_F(CloudImageTest, FailedDownloadShowsTheErrorMarker) {
    struct Case {
        const char* id;
        const char* logPart;
    };
    // One row fails in the HTTP answer, with status 404, and the other only in decoding. Both must
    // end with the same markers.
    const Case cases[] = {{"missing", "DocumentImage - "}, {"broken", "The picture could not be decoded"}};
    for (const auto& c : cases) {
        log->Clear();
        cloud->Set(c.id, 0, 0);
        WaitForDownload();
        EXPECT_TRUE(error->ActiveSelf()) << c.id;
        EXPECT_FALSE(loading->ActiveSelf()) << c.id;
        EXPECT_FALSE(image->IsEnabled()) << c.id;
        // Calling back() on an empty list is undefined, so the test stops here if no error was
        // logged.
        ASSERT_FALSE(log->Texts(eng::LogLevel::Error).empty()) << c.id;
        const std::string line = log->Texts(eng::LogLevel::Error).back();
        EXPECT_TRUE(line.starts_with("DocumentImage - ")) << line;
        EXPECT_NE(line.find(c.logPart), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(" - " + cloud->URL())) << line;
        // Bytes that did not become a picture are not stored, so a later start cannot load them
        // from the cache.
        EXPECT_FALSE(fs::exists(UI_CloudImage::CacheFile(cache.path(), cloud->URL()))) << c.id;
    }
    // A later good picture clears the error marker.
    cloud->Set("abc", 0, 0);
    // Set() clears the marker itself, before the new download has ended.
    EXPECT_FALSE(error->ActiveSelf());
    WaitForDownload();
    EXPECT_TRUE(image->IsEnabled());
}

TEST_F(CloudImageTest, EncodedIdReachesTheServerAsOneSegment) {
    // Left as it is, "?c" would become a query and "#d" a fragment, which is not sent to a server
    // at all.
    cloud->Set("a/../b?c#d", 0, 0);
    WaitForDownload();
    EXPECT_EQ(LastTarget(), "/db/download/image/a%2F%2E%2E%2Fb%3Fc%23d");
}

TEST_F(CloudImageTest, DisablingAbortsTheDownloadAndReleasesThePicture) {
    cloud->Set("abc", 0, 0);
    WaitForDownload();
    ASSERT_NE(cloud->Texture(), nullptr);
    cloud->Set("slow", 0, 0);
    Step();
    ASSERT_TRUE(cloud->IsDownloading());
    cloud->SetEnabled(false);
    // The download ends inside SetEnabled(), without waiting for a frame.
    EXPECT_FALSE(cloud->IsDownloading());
    EXPECT_EQ(cloud->Texture(), nullptr);
    EXPECT_EQ(image->texture, nullptr);
    // An answer that comes in after the abort must not bring a picture back.
    Step(40);
    EXPECT_EQ(cloud->Texture(), nullptr);
}

}  // namespace
