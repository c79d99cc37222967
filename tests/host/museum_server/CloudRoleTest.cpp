// The cloud role over TLS against a real museum-server process: the content-delivery paths,
// pictures with scaling, the remote configuration and analytics events.

#include "engine/image/ImageCodec.h"
#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace museum_test {
namespace {

using eng::ImageCodec;
using eng::ImageFileType;

// One label in front of cdn.test, so the certificate's "*.cdn.test" entry covers this host.
const char* const kCdnHost = "brodec-museum.cdn.test";
// The same key is written to the server's key file, sent in the Api-Key header, expected in the
// remote configuration, and handed to the shutdown check at the end of the suite.
const char* const kCloudKey = "cloud-key-for-tests";
// The bucket and badge in this path select data/cdn/bucket-win/latest in the scratch directory.
// The file inside it is named by the "path" query parameter, which each request appends.
const char* const kCdnRoot =
    "/client_api/v1/environments/production/buckets/bucket-win/release_by_badge/latest/entry_by_path/content/";

// Any channel count other than 4 gives an image without alpha. The fill sets every byte, so a
// four-channel picture gets the value as its alpha too: 200 makes it partly transparent.
eng::Image SolidImage(int width, int height, int channels, std::uint8_t value) {
    eng::Image image(width, height, channels == 4 ? eng::PixelFormat::Rgba32 : eng::PixelFormat::Rgb24);
    std::fill(image.Pixels().begin(), image.Pixels().end(), value);
    return image;
}

std::string Encoded(const eng::Image& image, ImageFileType type) {
    auto bytes = type == ImageFileType::Png ? ImageCodec::EncodePng(image) : ImageCodec::EncodeJpeg(image);
    // An ASSERT macro cannot be used here because it returns without a value, and this function
    // has to return a string.
    EXPECT_FALSE(bytes.empty());
    return {bytes.begin(), bytes.end()};
}

// The span refers to the string's own memory, so the string must outlive it and stay unchanged.
// Passing a temporary would be valid just within that one expression.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs one server process for the whole suite, so the tests share its database and files. A test
// that stores something changes what later ones see; here that is the analytics test, which relies
// on starting with no events.
class CloudRoleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    void SetUp() override { suite.Check(); }
    // The order matters: the directory comes first, then the certificate and the data files, and
    // the server last, because its arguments point at all of them.
    static void SetUpShared() {
        scratch = std::make_unique<ScratchDir>();
        auto cert = RunTool({"make-cert", "--out", (*scratch / "tls").string(), "127.0.0.1", "localhost",
                             "*.cdn.test"});
        ASSERT_EQ(cert.exitCode, 0) << cert.output;
        // The file name without its extension becomes the collection, so a later query asks for
        // "poi_content".
        scratch->Write("db/poi_content.json", R"([{"id":"p1","name":"poi_p1_name"}])");
        scratch->Write("data/cdn/bucket-win/latest/catalog_muzeum.json", R"({"from":"cloud"})");
        // The blank in the name makes the request spell it as %20, which checks that the query is
        // decoded before the file is looked up.
        scratch->Write("data/cdn/bucket-win/latest/bundles/N CZ.bundle", "bundle bytes");
        scratch->Write("data/cdn/bucket-win/latest/.secret", "hidden");
        // Where a path climbing out of the bucket would land, one and two levels up.
        scratch->Write("data/cdn/bucket-win/key.txt", "outside the bucket");
        // Both files hold the same sentence, and the content test searches every refused answer
        // for it.
        scratch->Write("data/cdn/key.txt", "outside the bucket");
        scratch->Write("data/images/wide.png", Encoded(SolidImage(400, 200, 3, 90), ImageFileType::Png));
        scratch->Write("data/images/alpha.png", Encoded(SolidImage(64, 32, 4, 200), ImageFileType::Png));
        scratch->Write("data/images/photo.jpg", Encoded(SolidImage(300, 150, 3, 128), ImageFileType::Jpeg));
        // The eight signature bytes are those of a real PNG, but no valid chunk follows. The file
        // therefore looks like a picture by its beginning and fails once it has to be decoded.
        scratch->Write("data/images/broken.png", "\x89PNG\r\n\x1a\n not really");
        // The server replaces ${cloud}, ${api_key} and ${local} when it answers. ${unknown} is not
        // one of its placeholders and has to come through untouched.
        scratch->Write("data/remote-config.json", R"({"projectId":"brodec-museum","catalogName":"catalog_muzeum.json",
            "environments":{"production":{"version":"1.0.0","db_url":"${cloud}","api_key":"${api_key}",
            "local_server_address":"${local}"}},"note":"keep ${unknown} as it is"})");
        scratch->Write("key.txt", kCloudKey);
        // The limit of 11 events is tied to the analytics test, which stores 5 and then exactly 6
        // more. Changing it means changing the counts there.
        server = std::make_unique<ServerProcess>(
            scratch->path(),
            std::vector<std::string>{"--role", "cloud", "--db", (*scratch / "museum.db").string(), "--import-dir",
                                     (*scratch / "db").string(), "--data", (*scratch / "data").string(),
                                     "--api-key-file", (*scratch / "key.txt").string(), "--tls-cert",
                                     (*scratch / "tls/cert.pem").string(), "--tls-key",
                                     (*scratch / "tls/key.pem").string(), "--local-address",
                                     "http://127.0.0.1:18080", "--max-events", "11", "--test-hooks"});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        // The server is dealt with before the directory is removed, since its database, key file
        // and certificate lie inside it.
        StopKeepingTheKeyOutOfTheLog(server, kCloudKey);
        scratch.reset();
    }

    // The port is taken from the running server, so this can be called once Start has succeeded.
    // The host is the name the certificate is checked against, and the server's own cert.pem is
    // what the client trusts.
    static std::unique_ptr<httplib::SSLClient> Client(const std::string& host = "127.0.0.1") {
        return TlsClient(host, server->port(), (*scratch / "tls/cert.pem").string());
    }

    // The members are static because SetUpTestSuite is static and runs before any fixture object
    // exists. These two need the definitions after the class; the inline one does not.
    static std::unique_ptr<ScratchDir> scratch;
    static std::unique_ptr<ServerProcess> server;
    static inline test::SuiteSetup suite;
};
std::unique_ptr<ScratchDir> CloudRoleTest::scratch;
std::unique_ptr<ServerProcess> CloudRoleTest::server;

TEST_F(CloudRoleTest, ContentDeliveryPathsAreServedOverVerifiedTls) {
    auto client = Client(kCdnHost);
    auto catalog = client->Get((std::string(kCdnRoot) + "?path=catalog_muzeum.json").c_str());
    ASSERT_TRUE(catalog) << httplib::to_string(catalog.error());
    EXPECT_EQ(catalog->status, 200);
    EXPECT_EQ(catalog->body, R"({"from":"cloud"})");
    auto head = client->Head((std::string(kCdnRoot) + "?path=catalog_muzeum.json").c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // Decoded, the parameter reads "bundles/N CZ.bundle", so a slash sent as %2F still leads into
    // the subfolder.
    auto bundle = client->Get((std::string(kCdnRoot) + "?path=bundles%2FN%20CZ.bundle").c_str());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->status, 200);
    EXPECT_EQ(bundle->body, "bundle bytes");

    // The first group varies the file: no parameter, climbing with encoded slashes, dots or a
    // backslash, an absolute path, a dot file and a missing one. "bundles/../../key.txt" goes down
    // one folder and up two, which would land on bucket-win/key.txt. The rest alter the route
    // itself, such as another environment or ".." as the bucket.
    const std::string refused[] = {
        std::string(kCdnRoot),
        std::string(kCdnRoot) + "?path=..%2F..%2Fkey.txt",
        std::string(kCdnRoot) + "?path=..%2Fkey.txt",
        std::string(kCdnRoot) + "?path=%2E%2E%2Fkey.txt",
        std::string(kCdnRoot) + "?path=..%5Ckey.txt",
        std::string(kCdnRoot) + "?path=bundles%2F..%2F..%2Fkey.txt",
        std::string(kCdnRoot) + "?path=%2Fkey.txt",
        std::string(kCdnRoot) + "?path=.secret",
        std::string(kCdnRoot) + "?path=missing.json",
        "/client_api/v1/environments/staging/buckets/bucket-win/release_by_badge/latest/entry_by_path/content/?path=catalog_muzeum.json",
        "/client_api/v1/environments/production/buckets/../release_by_badge/latest/entry_by_path/content/?path=catalog_muzeum.json",
        "/client_api/v1/environments/production/buckets/bucket-win/release_by_badge/latest/entry_by_path/other/?path=catalog_muzeum.json",
        "/Android/catalog_muzeum.json",
        "/trigger_experience",
    };
    for (const auto& path : refused) {
        auto result = client->Get(path.c_str());
        // Separates a missing answer from a refusal: the server has to reply with 404, not drop
        // the connection.
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        // The status alone would not reveal an answer that is marked 404 but still carries the
        // file's text.
        EXPECT_EQ(result->body.find("outside the bucket"), std::string::npos) << path;
    }
}

TEST_F(CloudRoleTest, AClientThatDoesNotTrustTheCertificateIsRefused) {
    httplib::SSLClient untrusting(kCdnHost, server->port());
    // Maps the test host to the local machine, so no name lookup is needed and the failure comes
    // from the certificate.
    untrusting.set_hostname_addr_map({{kCdnHost, "127.0.0.1"}});
    untrusting.enable_server_certificate_verification(true);
    // SetUpShared creates no such file, so the client has no authority that vouches for the
    // server.
    untrusting.set_ca_cert_path((*scratch / "nothing.pem").string().c_str());
    untrusting.set_connection_timeout(2);
    untrusting.set_read_timeout(5);
    EXPECT_FALSE(untrusting.Get("/remote-config"));

    // This client does trust the certificate; the host name alone makes the connection fail.
    auto wrongHost = Client("other.example");
    EXPECT_FALSE(wrongHost->Get("/remote-config")) << "the certificate does not name other.example";

    httplib::Client plain("127.0.0.1", server->port());
    plain.set_connection_timeout(2);
    plain.set_read_timeout(5);
    auto result = plain.Get("/remote-config");
    // Plain HTTP on the TLS port may end without any answer or with a 400; both count as refused.
    EXPECT_TRUE(!result || result->status == 400);
}

TEST_F(CloudRoleTest, RemoteConfigurationComesInItsEnvelopeWithAddressesFilledIn) {
    auto client = Client();
    // Both methods have to give the same answer, and the body sent with POST does not change it.
    for (const char* method : {"GET", "POST"}) {
        httplib::Request request;
        request.method = method;
        request.path = "/remote-config";
        if (std::string(method) == "POST") request.body = R"({"userAttributes":{},"appAttributes":{}})";
        auto result = client->send(request);
        ASSERT_TRUE(result) << method;
        ASSERT_EQ(result->status, 200) << method << ": " << result->body;
        auto json = ParseJson(result->body);
        EXPECT_EQ(json["status"], "success");
        const auto& config = json["config"];
        EXPECT_EQ(config["projectId"], "brodec-museum");
        const auto& production = config["environments"]["production"];
        // The port is known at run time alone, so the expected address is built here instead of
        // being written out.
        EXPECT_EQ(production["db_url"], "https://127.0.0.1:" + std::to_string(server->port()));
        EXPECT_EQ(production["api_key"], kCloudKey);
        EXPECT_EQ(production["local_server_address"], "http://127.0.0.1:18080");
        EXPECT_EQ(config["note"], "keep ${unknown} as it is");
    }
}

TEST_F(CloudRoleTest, PicturesAreScaledToTheRequestedSize) {
    auto client = Client();
    struct Case {
        const char* path;
        int width;
        int height;
        ImageFileType format;
    };
    // When one side is given, the other follows the proportions: w=100 on 400x200 gives 200 * 100
    // / 400 = 50, and h=120 gives 240. When both are given and smaller, they are taken as they
    // are, so 70x120 distorts the picture. A trailing "&" does no harm.
    const Case cases[] = {
        {"/download/image/wide", 400, 200, ImageFileType::Png},
        {"/download/image/wide?w=70&h=120&", 70, 120, ImageFileType::Png},
        {"/download/image/wide?w=100", 100, 50, ImageFileType::Png},
        {"/download/image/wide?h=120&", 240, 120, ImageFileType::Png},
        {"/download/image/wide?w=700&h=400", 400, 200, ImageFileType::Png},  // never scaled up
        {"/download/image/wide?w=400&h=200", 400, 200, ImageFileType::Png},
        {"/download/image/alpha?w=16", 16, 8, ImageFileType::Png},
        {"/download/image/photo?w=350&h=200&", 300, 150, ImageFileType::Jpeg},
        {"/download/image/photo?w=150&h=100&", 150, 100, ImageFileType::Jpeg},
        {"/download/image/photo", 300, 150, ImageFileType::Jpeg},
    };
    for (const auto& c : cases) {
        auto result = client->Get(c.path);
        ASSERT_TRUE(result) << c.path;
        ASSERT_EQ(result->status, 200) << c.path << ": " << result->body;
        // Looks at the bytes themselves, so a picture sent in another format under the old
        // Content-Type would fail.
        EXPECT_EQ(ImageCodec::Sniff(Bytes(result->body)), c.format) << c.path;
        EXPECT_EQ(result->get_header_value("Content-Type"), ImageCodec::MimeType(c.format)) << c.path;
        auto decoded = ImageCodec::Decode(Bytes(result->body), eng::PixelFormat::Rgba32);
        ASSERT_TRUE(decoded.image) << c.path << ": " << decoded.error;
        EXPECT_EQ(decoded.image->Width(), c.width) << c.path;
        EXPECT_EQ(decoded.image->Height(), c.height) << c.path;
    }
    // The stored picture goes out unchanged when no size is asked for.
    auto original = client->Get("/download/image/wide");
    ASSERT_TRUE(original);
    // Encodes the same image again and compares bytes, which relies on the encoder giving the same
    // output for the same input as it did in SetUpShared.
    EXPECT_EQ(original->body, Encoded(SolidImage(400, 200, 3, 90), ImageFileType::Png));
}

TEST_F(CloudRoleTest, BadPictureRequestsGetAClearAnswer) {
    auto client = Client();
    struct Case {
        const char* path;
        int status;
    };
    // The limit applies to the requested number, not to the picture: w=2049 is refused, although
    // w=700 is accepted for a picture 400 wide. Names come without an extension, hence the 404 for
    // "wide.png". The broken picture gives 500 because a size forces the server to decode it.
    const Case cases[] = {
        {"/download/image/wide?w=0", 400},
        {"/download/image/wide?w=-5", 400},
        {"/download/image/wide?w=abc", 400},
        {"/download/image/wide?w=", 400},
        {"/download/image/wide?h=4097", 400},
        {"/download/image/wide?w=12.5", 400},
        {"/download/image/wide?h=4096", 400},
        {"/download/image/wide?w=2049", 400},
        {"/download/image/wide?w=100&h=2049", 400},
        {"/download/image/missing", 404},
        {"/download/image/", 404},
        {"/download/image/wide.png", 404},
        {"/download/image/..%2Fkey", 404},
        {"/download/image/a/b", 404},
        {"/download/image/broken?w=10", 500},
    };
    for (const auto& c : cases) {
        auto result = client->Get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path << ": " << result->body;
        EXPECT_TRUE(ParseJson(result->body).contains("error")) << c.path;
        if (c.status == 400) {
            EXPECT_NE(result->body.find("from 1 to 2048"), std::string::npos) << result->body;
        }
    }
}

TEST_F(CloudRoleTest, DocumentDatabaseIsServedHereToo) {
    auto client = Client();
    httplib::Headers headers = {{"Api-Key", kCloudKey}};
    auto result = client->Post("/find", headers, R"({"collection":"poi_content","filter":{}})", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"([{"id":"p1","name":"poi_p1_name"}])");
    // The same query without the Api-Key header, so the 401 can come from nothing but the missing
    // key.
    auto refused = client->Post("/find", R"({"collection":"poi_content","filter":{}})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
}

TEST_F(CloudRoleTest, AnalyticsEventsAreKeptInOrder) {
    auto client = Client();
    struct Case {
        std::string body;
        int status;
    };
    // Three body shapes are accepted: one object, an array, and one object per line with blank
    // lines skipped. They store 1 + 2 + 2 = 5 events, and none of the refused bodies may add to
    // that.
    const Case cases[] = {
        {R"({"name":"arCamPhoto","params":{"deviceModel":"Pixel"}})", 200},
        {R"([{"name":"qrOpened","params":{"qrContent":"doc-1","deviceVolume":0.5,"usedLocalServer":true}},
            {"name":"qrClosed","params":{"qrContent":"doc-1","qrWatchTime":12.25},"time":"2026-01-01T10:00:00Z"}])", 200},
        {"{\"name\":\"faceFilterUsed\",\"params\":{\"faceFilter\":\"BaroqueWig\"}}\n\n{\"name\":\"faceFilterTriggered\"}\n", 200},
        {"", 400},
        {"nonsense", 400},
        {R"({"params":{}})", 400},
        {R"({"name":"bad name"})", 400},
        {R"({"name":"x","params":{"nested":{"a":1}}})", 400},
        {R"({"name":"x","params":[]})", 400},
        {R"({"name":"x","extra":1})", 400},
        // One bad event refuses the whole batch.
        {R"([{"name":"arCamVideo"},{"name":"x","params":{"list":[1]}}])", 400},
        {"{\"name\":\"ok\"}\n{broken\n", 400},
    };
    for (const auto& c : cases) {
        auto result = client->Post("/analytics", {{"Api-Key", kCloudKey}}, c.body, "application/json");
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(result->status, c.status) << c.body << ": " << result->body;
    }
    // Reads the database through the command line tool while the server is still running.
    auto events = RunTool({"events", "--db", (*scratch / "museum.db").string()});
    ASSERT_EQ(events.exitCode, 0) << events.output;
    // The ordered type keeps keys in the order they were received, which the comparison of dumped
    // text below depends on.
    std::vector<nlohmann::ordered_json> rows;
    std::istringstream lines(events.output);
    for (std::string line; std::getline(lines, line);) rows.push_back(ParseJson(line));
    // A sixth row would mean that a refused batch left its valid first event behind, such as
    // "arCamVideo" or "ok".
    ASSERT_EQ(rows.size(), 5u) << events.output;
    const char* names[] = {"arCamPhoto", "qrOpened", "qrClosed", "faceFilterUsed", "faceFilterTriggered"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["name"], names[i]);
    EXPECT_EQ(rows[1]["params"].dump(), R"({"qrContent":"doc-1","deviceVolume":0.5,"usedLocalServer":true})");
    EXPECT_EQ(rows[2]["time"], "2026-01-01T10:00:00Z");
    // The event was sent without params and is stored with an empty object.
    EXPECT_EQ(rows[4]["params"].dump(), "{}");

    auto onlyQr = RunTool({"events", "--db", (*scratch / "museum.db").string(), "--name", "qrClosed"});
    // The tool prints one line per event, so counting line breaks counts events.
    EXPECT_EQ(std::count(onlyQr.output.begin(), onlyQr.output.end(), '\n'), 1) << onlyQr.output;

    // The store takes 11 events in all; a batch that would pass that is refused whole.
    std::string seven = "[";
    for (int i = 0; i < 7; ++i) seven += std::string(i ? "," : "") + R"({"name":"filler"})";
    seven += "]";
    // With 5 events stored, 7 more would make 12, one over the limit.
    auto full = client->Post("/analytics", {{"Api-Key", kCloudKey}}, seven, "application/json");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 507);
    // Cutting at the last comma drops one event and leaves six, and 5 + 6 = 11 just fits. It also
    // proves that the refused batch stored nothing: a single event left from it would make this
    // one fail.
    auto fits = client->Post("/analytics", {{"Api-Key", kCloudKey}}, seven.substr(0, seven.rfind(',')) + "]",
                             "application/json");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200) << fits->body;
}

}  // namespace
}  // namespace museum_test
