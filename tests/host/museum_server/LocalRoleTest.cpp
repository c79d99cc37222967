// The local role against a real museum-server process: documents, the Api-Key, the body cap,
// the platform folders and the experience trigger.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace museum_test {
namespace {

// Runs one museum-server process for the whole suite and talks to it over HTTP on loopback.
// SetUpShared writes the documents, the platform folders and the key file before it starts the
// process, which imports and serves them. The tests share that process with its database and
// request log, so a test that counts log records clears the log first. Expected answers are put
// together from the very strings that were imported, so they are compared byte for byte. At the
// end the process must stop cleanly without having logged the key.
const char* const kLocalKey = "k3y-for-tests-0123456789";

// JsonArray picks these by position. The last two share key and language, and both must come back,
// in this order; one also carries an `_id`, which has to be returned like any other member.
const std::vector<std::string> kLocalizations = {
    R"({"key":"b","language":"cs","content":"B cs"})",
    R"({"key":"a","language":"en","content":"A en"})",
    R"({"key":"a","language":"cs","content":"A cs","_id":"x1"})",
    R"({"key":"a","language":"cs","content":"A cs later"})",
};
// `rank` is written once as 2 and once as 1.0, and `face_filter` is null in one document and
// missing in the other, so the tests can tell how numbers and nulls are compared and whether the
// text is kept.
const std::vector<std::string> kQrContent = {
    R"({"id":"q2","content_type":"audio","is_locked":true,"rank":2})",
    R"({"id":"q1","content_type":"document","is_locked":false,"rank":1.0,"face_filter":null})",
};

// Joins the raw text without parsing it, so member order and numbers such as 1.0 stay as written.
// A comma goes in only once `out` holds more than the bracket: picks {0, 2} give [first,third].
std::string JsonArray(const std::vector<std::string>& items, std::initializer_list<int> pick) {
    std::string out = "[";
    for (int i : pick) {
        if (out.size() > 1) out += ",";
        out += items[static_cast<std::size_t>(i)];
    }
    return out + "]";
}

class LocalRoleTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test. A failed ASSERT in SetUpShared
    // leaves only that function, so SetUp asks `suite` again before each test.
    static void SetUpTestSuite() { suite.Run(SetUpShared); }
    void SetUp() override { suite.Check(); }
    static void SetUpShared() {
        scratch = std::make_unique<ScratchDir>();
        scratch->Write("db/localizations.json", JsonArray(kLocalizations, {0, 1, 2, 3}));
        scratch->Write("db/qr_content.json", JsonArray(kQrContent, {0, 1}));
        for (const char* folder : {"Android", "iOS", "StandaloneWindows64", "Debug"}) {
            // Each catalog names its own folder, so an answer taken from another platform's folder
            // shows in the body.
            scratch->Write(std::string("data/local/") + folder + "/catalog_muzeum.json",
                           std::string("{\"platform\":\"") + folder + "\"}");
        }
        // The space in the name makes the client ask for it as %20, and 200000 bytes make it far
        // larger than the catalogs.
        scratch->Write("data/local/Android/N CZ.bundle", std::string(200000, 'x'));
        scratch->Write("data/local/Android/.hidden", "secret");
        // Where a path that climbs out of a platform folder would land, one and two levels up: an
        // escape serves a file, and the refusals below would fail.
        scratch->Write("data/secret.txt", "outside the platform folders");
        scratch->Write("data/local/secret.txt", "outside the platform folders");
        // The file ends with a newline that must not become part of the key, since the clients
        // send the key without one.
        scratch->Write("key.txt", std::string(kLocalKey) + "\n");
        server = std::make_unique<ServerProcess>(
            scratch->path(), std::vector<std::string>{"--role", "local", "--db", (*scratch / "museum.db").string(),
                                                      "--import-dir", (*scratch / "db").string(), "--data",
                                                      (*scratch / "data").string(), "--api-key-file",
                                                      (*scratch / "key.txt").string(), "--test-hooks"});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        // The process has to end before the scratch directory that holds its database and data is
        // let go.
        StopKeepingTheKeyOutOfTheLog(server, kLocalKey);
        scratch.reset();
    }

    static httplib::Client Client() { return LocalClient(server->port()); }

    static std::unique_ptr<ScratchDir> scratch;
    static std::unique_ptr<ServerProcess> server;
    static inline test::SuiteSetup suite;
};
std::unique_ptr<ScratchDir> LocalRoleTest::scratch;
std::unique_ptr<ServerProcess> LocalRoleTest::server;

TEST_F(LocalRoleTest, FindKeepsDocumentTextAndFileOrder) {
    auto client = Client();
    struct Case {
        const char* body;
        std::string expected;
    };
    // Numbers match by value, so a filter of 1 finds 1.0, but 1 does not match true, and strings
    // match with regard to case. A collection that does not exist gives an empty array and not an
    // error, and a request without a filter returns all documents.
    const Case cases[] = {
        {R"({"collection":"localizations","filter":{}})", JsonArray(kLocalizations, {0, 1, 2, 3})},
        // The exact 57-byte body the app sends for Czech.
        {R"({"collection":"localizations","filter":{"language":"cs"}})", JsonArray(kLocalizations, {0, 2, 3})},
        {R"({"collection":"localizations","filter":{"language":"cs","key":"a"}})", JsonArray(kLocalizations, {2, 3})},
        {R"({"collection":"localizations","filter":{"language":"de"}})", "[]"},
        {R"({"collection":"qr_content","filter":{"is_locked":true}})", JsonArray(kQrContent, {0})},
        {R"({"collection":"qr_content","filter":{"rank":1}})", JsonArray(kQrContent, {1})},
        // null matches a null and a missing field alike.
        {R"({"collection":"qr_content","filter":{"face_filter":null}})", JsonArray(kQrContent, {0, 1})},
        {R"({"collection":"qr_content","filter":{"content_type":"Audio"}})", "[]"},
        {R"({"collection":"qr_content","filter":{"is_locked":1}})", "[]"},
        {R"({"collection":"poi_content","filter":{}})", "[]"},
        {R"({"collection":"qr_content"})", JsonArray(kQrContent, {0, 1})},
    };
    for (const auto& c : cases) {
        auto result = PostJson(client, "/find", c.body, kLocalKey);
        ASSERT_TRUE(result) << c.body << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200) << c.body << ": " << result->body;
        // Compared as text and not as parsed JSON: an answer with members in another order or 1.0
        // written as 1 would fail.
        EXPECT_EQ(result->body, c.expected) << c.body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    }
}

TEST_F(LocalRoleTest, DistinctAnswersInFirstSeenOrder) {
    auto client = Client();
    struct Case {
        const char* body;
        const char* expected;
    };
    // "b" comes before "a" because its document is first in the file. A null and a missing field
    // count as one value, null, and 1.0 keeps its form.
    const Case cases[] = {
        {R"({"collection":"localizations","field":"key"})", R"(["b","a"])"},
        {R"({"collection":"localizations","field":"language"})", R"(["cs","en"])"},
        {R"({"collection":"localizations","field":"key","filter":{"language":"en"}})", R"(["a"])"},
        {R"({"collection":"qr_content","field":"face_filter"})", R"([null])"},
        {R"({"collection":"qr_content","field":"rank"})", R"([2,1.0])"},
        {R"({"collection":"nothing_here","field":"key"})", R"([])"},
    };
    for (const auto& c : cases) {
        auto result = PostJson(client, "/distinct", c.body, kLocalKey);
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(result->status, 200) << c.body << ": " << result->body;
        EXPECT_EQ(result->body, c.expected) << c.body;
    }
}

TEST_F(LocalRoleTest, AnythingButTopLevelEqualityIsRefusedWith400) {
    auto client = Client();
    // The bodies are not JSON objects, have operators, arrays or dotted names in the filter, or
    // name the collection badly. An extra member such as `limit` must be refused too: if it were
    // ignored, the caller would get more than it asked for.
    const char* const findBodies[] = {
        "not json",
        "[]",
        R"({"collection":"localizations","filter":{"$or":[{"language":"cs"}]}})",
        R"({"collection":"localizations","filter":{"language":{"$ne":"cs"}}})",
        R"({"collection":"localizations","filter":{"language":["cs"]}})",
        R"({"collection":"localizations","filter":{"meta.language":"cs"}})",
        R"({"collection":"localizations","filter":"{}"})",
        R"({"collection":"localizations","filter":{},"limit":5})",
        R"({"filter":{}})",
        R"({"collection":"../museum","filter":{}})",
        R"({"collection":"localizations\"","filter":{}})",
        R"({"collection":7,"filter":{}})",
    };
    for (const char* body : findBodies) {
        auto result = PostJson(client, "/find", body, kLocalKey);
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(result->status, 400) << body;
        EXPECT_TRUE(ParseJson(result->body).contains("error")) << body << ": " << result->body;
    }
    // `field` is required here and follows the same rule as the names in a filter: no dots and no
    // dollar sign.
    for (const char* body : {R"({"collection":"localizations"})", R"({"collection":"localizations","field":"a.b"})",
                             R"({"collection":"localizations","field":"$key"})"}) {
        auto result = PostJson(client, "/distinct", body, kLocalKey);
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(result->status, 400) << body;
    }
}

TEST_F(LocalRoleTest, ApiKeyIsRequiredOnTheDatabaseRoutesAndTheWrites) {
    auto client = Client();
    struct Route {
        const char* path;
        const char* body;
    };
    const Route routes[] = {
        {"/find", R"({"collection":"localizations","filter":{}})"},
        {"/distinct", R"({"collection":"a","field":"b"})"},
        {"/analytics", R"({"name":"arCamPhoto"})"},
        {"/trigger_experience", R"({"name":"vb"})"},
    };
    // Clears the request log, because the records are counted and picked by position below.
    ASSERT_TRUE(client.Delete("/_test/requests"));
    std::string sameLength(std::string(kLocalKey).size(), 'x');
    // No key, a short wrong one, a wrong one of the right length, and the right key with a
    // character added. A comparison that stopped at the end of the real key would accept the last.
    // PostJson leaves the header out when the key is empty.
    for (const std::string& key : {std::string(), std::string("wrong"), sameLength, std::string(kLocalKey) + "x"}) {
        for (const auto& route : routes) {
            auto result = PostJson(client, route.path, route.body, key);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 401) << route.path << " with key \"" << key << "\"";
            EXPECT_EQ(ParseJson(result->body)["error"], "missing or wrong Api-Key") << route.path;
        }
    }
    for (const auto& route : routes) {
        auto ok = PostJson(client, route.path, route.body, kLocalKey);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200) << route.path << ": " << ok->body;
    }
    // The refusals are logged as those of the database routes are, without the key.
    const std::string log = server->Log();
    for (const char* line : {"refused /analytics: Api-Key missing", "refused /analytics: Api-Key wrong",
                             "refused /trigger_experience: Api-Key missing", "refused /trigger_experience: Api-Key wrong"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    auto records = ParseJson(client.Get("/_test/requests")->body);
    // Four bad keys on four routes make 16 records and the accepted round adds 4; calls to
    // /_test/requests are not recorded. Records 0 to 3 had no key, 4 to 15 a wrong one and 16 to
    // 19 the right one, so 2, 6 and 18 are all /analytics.
    ASSERT_EQ(records.size(), 20u);
    EXPECT_EQ(records[2]["apiKey"], "absent");
    EXPECT_EQ(records[6]["apiKey"], "rejected");
    EXPECT_EQ(records[18]["apiKey"], "accepted");
    // The catalog and the bundles need no key.
    auto catalog = client.Head("/Android/catalog_muzeum.json");
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->status, 200);
}

TEST_F(LocalRoleTest, BodiesOverOneMebibyteAreRefused) {
    auto client = Client();
    // The JSON in front is valid and spaces may follow it, so the size alone is the reason for the
    // refusal.
    std::string filler(1024 * 1024, ' ');
    auto big = PostJson(client, "/find", R"({"collection":"localizations","filter":{}})" + filler, kLocalKey);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_TRUE(ParseJson(big->body).contains("error")) << big->body;

    // A client of its own, since a 413 ends the connection it was sent on.
    auto client2 = Client();
    std::string justUnder = R"({"collection":"localizations","filter":{}})";
    // Fills the body up to exactly 1048576 bytes, the largest size that is still accepted.
    justUnder += std::string(1024 * 1024 - justUnder.size(), ' ');
    auto fits = PostJson(client2, "/find", justUnder, kLocalKey);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
}

TEST_F(LocalRoleTest, ServesTheCatalogOfEveryPlatformFolder) {
    auto client = Client();
    for (const char* folder : {"Android", "iOS", "StandaloneWindows64", "Debug"}) {
        std::string path = std::string("/") + folder + "/catalog_muzeum.json";
        auto head = client.Head(path.c_str());
        ASSERT_TRUE(head) << path;
        EXPECT_EQ(head->status, 200) << path;
        EXPECT_TRUE(head->body.empty());
        auto get = client.Get(path.c_str());
        ASSERT_TRUE(get) << path;
        EXPECT_EQ(get->status, 200);
        EXPECT_EQ(get->body, std::string("{\"platform\":\"") + folder + "\"}");
        // HEAD has to announce the length that GET then sends, though its own body is empty.
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(get->body.size()));
    }
    auto bundle = client.Get("/Android/N%20CZ.bundle");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->status, 200);
    EXPECT_EQ(bundle->body, std::string(200000, 'x'));
}

TEST_F(LocalRoleTest, UnknownPathsAndMethodsAreRefused) {
    auto client = Client();
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    // Climbing paths come plain, percent-encoded in either case, encoded twice, with a backslash
    // and with %c0%ae, an overlong UTF-8 form of the dot. All get the same 404 as a missing file,
    // and so does a folder, which is not listed. 405 is for a known path asked with the wrong
    // method.
    const Case cases[] = {
        {"GET", "/Linux/catalog_muzeum.json", 404},
        {"GET", "/Android/missing.json", 404},
        {"GET", "/Android/.hidden", 404},
        {"GET", "/Android/../secret.txt", 404},
        {"GET", "/Android/%2e%2e/secret.txt", 404},
        {"GET", "/Android/%2E%2E/secret.txt", 404},
        {"GET", "/Android/../../secret.txt", 404},
        {"GET", "/Android/%2e%2e/%2e%2e/secret.txt", 404},
        {"GET", "/Android/..%2fsecret.txt", 404},
        {"GET", "/Android/..%5csecret.txt", 404},
        {"GET", "/Android/%252e%252e/secret.txt", 404},
        {"GET", "/Android/%c0%ae%c0%ae/secret.txt", 404},
        {"GET", "/Android//../secret.txt", 404},
        {"GET", "/Android/", 404},
        {"GET", "/secret.txt", 404},
        {"GET", "/", 404},
        {"GET", "/download/image/poi", 404},
        {"GET", "/remote-config", 404},
        {"GET", "/_test/nothing", 404},
        {"GET", "/find", 405},
        {"POST", "/Android/catalog_muzeum.json", 405},
        {"DELETE", "/Android/catalog_muzeum.json", 405},
        {"PUT", "/find", 405},
    };
    for (const auto& c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        auto result = client.send(request);
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
        // The status alone would not show whether text from the planted files came along with the
        // refusal.
        EXPECT_EQ(result->body.find("outside the platform folders"), std::string::npos) << c.path;
        if (c.status >= 400) {
            EXPECT_TRUE(ParseJson(result->body).contains("error")) << c.path << ": " << result->body;
        }
    }
}

TEST_F(LocalRoleTest, ExperienceTriggersAreAnsweredAndKept) {
    auto client = Client();
    auto ok = PostJson(client, "/trigger_experience", R"({"name":"vb"})", kLocalKey);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, R"({"ok":true})");
    // In turn: an empty body, JSON that breaks off, a name that is no string, a name shaped like a
    // path, no name at all, and an array instead of an object.
    for (const char* bad : {"", "{", R"({"name":3})", R"({"name":"../x"})", R"({"other":"vb"})", "[]"}) {
        auto result = PostJson(client, "/trigger_experience", bad, kLocalKey);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << bad;
    }
    // The tool is given the same database file while the server is still running, so the trigger
    // must already be stored and not only held in the server's memory.
    auto triggers = RunTool({"triggers", "--db", (*scratch / "museum.db").string()});
    EXPECT_EQ(triggers.exitCode, 0) << triggers.output;
    EXPECT_NE(triggers.output.find(R"("name":"vb")"), std::string::npos) << triggers.output;
}

TEST_F(LocalRoleTest, RequestLogShowsWhatTheClientSentButNotTheKey) {
    auto client = Client();
    ASSERT_TRUE(client.Delete("/_test/requests"));
    const std::string body = R"({"collection":"localizations","filter":{"language":"cs"}})";
    // Checks the literal itself, so that the 57 compared with `bodyBytes` below is known to be the
    // real size.
    ASSERT_EQ(body.size(), 57u);
    ASSERT_TRUE(PostJson(client, "/find", body, kLocalKey));
    ASSERT_TRUE(PostJson(client, "/find", body, "bad"));
    auto log = client.Get("/_test/requests");
    ASSERT_TRUE(log);
    auto records = ParseJson(log->body);
    // Only the two posts count; neither the DELETE that cleared the log nor the GET that reads it
    // is recorded.
    ASSERT_EQ(records.size(), 2u) << log->body;
    EXPECT_EQ(records[0]["bodyBytes"], 57);
    EXPECT_EQ(records[0]["body"], body);
    EXPECT_EQ(records[0]["apiKey"], "accepted");
    EXPECT_EQ(records[0]["contentType"], "application/json");
    EXPECT_EQ(records[0]["status"], 200);
    EXPECT_EQ(records[1]["apiKey"], "rejected");
    EXPECT_EQ(records[1]["status"], 401);
    // A record keeps only a word for the outcome of the key check, so even the accepted key must
    // not be found anywhere in the answer.
    EXPECT_EQ(log->body.find(kLocalKey), std::string::npos);
}

}  // namespace
}  // namespace museum_test
