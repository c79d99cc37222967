// The subcommands and start-up checks of museum-server: import, refusals before serving, the key
// from the environment, and the demo data as shipped.

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

namespace museum_test {
namespace {

// Runs the museum-server program from outside, either as a single command whose exit code and
// output are checked, or as a running server asked over HTTP. Tests that need files make their own
// scratch folder, and a server reads documents that an import command or its import folder put
// into the database there. The helper here folds HTTP status and body into one string, so one
// comparison covers both. A server's port is used only after its start has succeeded, and its stop
// is expected to return 0.
std::string FindAll(int port, const std::string& collection, const std::string& key = "") {
    auto client = LocalClient(port);
    auto result = PostJson(client, "/find", R"({"collection":")" + collection + R"(","filter":{}})", key);
    return result ? std::to_string(result->status) + " " + result->body : "no answer";
}

// The failing imports run against the database that the first import filled, and the server starts
// only after them. Its first two answers therefore show that none of the seven failed attempts
// left a trace. The later imports run while the server has the same database in use.
TEST(ImportTest, ReplacesCollectionsAndLeavesEverythingAsItWasOnAnError) {
    ScratchDir scratch;
    std::string db = (scratch / "museum.db").string();
    // The collection takes its name from the file name without the extension, so a.json with two
    // objects is reported as "imported a: 2 documents".
    auto first = RunTool({"import", "--db", db, scratch.Write("a.json", R"([{"n":1},{"n":2}])").string(),
                          scratch.Write("b.json", R"([{"m":"x"}])").string()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("imported a: 2 documents"), std::string::npos) << first.output;

    struct Case {
        const char* name;
        // Written below bad/, so a row's a.json does not overwrite the one in the scratch folder
        // itself.
        const char* file;
        const char* text;
        // Only a fragment, searched anywhere in the output.
        const char* message;
    };
    // Documents are counted from 0: in [{"n":1},2] the number 2 is "document 1". The last two rows
    // hold a valid JSON array, so only their file names can be the cause of the refusal.
    const Case failures[] = {
        {"not JSON", "a.json", "[{", "not valid JSON"},
        {"not an array", "a.json", R"({"n":1})", "must hold a JSON array"},
        {"not objects", "a.json", R"([{"n":1},2])", "document 1 is not a JSON object"},
        {"too deep", "a.json", R"([{"n":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[)" R"(]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}])",
         "a document is nested deeper than 32 levels"},
        {"bad collection name", "bad-name.json", "[]", "must be named"},
        {"not .json", "a.txt", "[]", "must be named"},
    };
    for (const auto& c : failures) {
        // A good file first: it must not be applied either.
        auto good = scratch.Write("b.json", R"([{"m":"changed"}])");
        auto bad = scratch.Write(std::string("bad/") + c.file, c.text);
        // The good file stands first on the command line. An import that applied files one by one
        // would have stored "changed" in b before it met the bad file.
        auto result = RunTool({"import", "--db", db, good.string(), bad.string()});
        EXPECT_NE(result.exitCode, 0) << c.name;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name << ": " << result.output;
        EXPECT_NE(result.output.find("nothing changed"), std::string::npos) << c.name;
    }
    // This path was never written, which makes it the one failure caused by a file that is not
    // there. Just the exit code is checked.
    auto missing = RunTool({"import", "--db", db, (scratch / "absent.json").string()});
    EXPECT_NE(missing.exitCode, 0);

    ServerProcess server(scratch.path(), {"--db", db});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The answer is compact JSON in file order. A partly applied import would show here as other
    // documents in a, or as "changed" in b on the next line.
    EXPECT_EQ(FindAll(server.port(), "a"), R"(200 [{"n":1},{"n":2}])");
    EXPECT_EQ(FindAll(server.port(), "b"), R"(200 [{"m":"x"}])");

    // A new import while the server runs replaces the collection for the next request.
    auto again = RunTool({"import", "--db", db, scratch.Write("a.json", R"([{"n":3}])").string()});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    // The server was not restarted and has already answered for a, so this fails if it goes on
    // serving what it read for the earlier request.
    EXPECT_EQ(FindAll(server.port(), "a"), R"(200 [{"n":3}])");
    EXPECT_EQ(FindAll(server.port(), "b"), R"(200 [{"m":"x"}])");
    // An empty array is a valid import. It leaves the collection without documents, and a query
    // for it is still answered with 200 and an empty list.
    auto emptied = RunTool({"import", "--db", db, scratch.Write("a.json", "[]").string()});
    ASSERT_EQ(emptied.exitCode, 0) << emptied.output;
    EXPECT_EQ(FindAll(server.port(), "a"), "200 []");
    EXPECT_EQ(server.Stop(), 0);
}

// Each row is a complete command line that must end with exit code 1 and a message naming its own
// problem. The database is made first, so that rows which pass it are refused for the setting
// under test and not for a missing file.
TEST(StartupTest, RefusesUnsafeOrIncompleteSettings) {
    ScratchDir scratch;
    std::string db = (scratch / "museum.db").string();
    ASSERT_EQ(RunTool({"import", "--db", db, scratch.Write("a.json", "[]").string()}).exitCode, 0);
    // Both folders must exist, because a served folder that is missing is refused with another
    // message, and the rows about the picture cache would never reach their own check.
    std::filesystem::create_directories(scratch / "cdn");
    std::filesystem::create_directories(scratch / "local");
    struct Case {
        // Holds the subcommand too, since one row tests an unknown command.
        std::vector<std::string> args;
        const char* message;
    };
    // The key is given once as a separate argument and once joined with "=", as both spellings
    // must be refused. A key file with nothing but a line break counts as empty. The certificate
    // and key files hold just "x", so they can be read and the failure comes from loading them.
    // The two cache rows cover a folder below the served one and the served folder itself.
    const Case cases[] = {
        {{"serve", "--db", db, "--api-key", "secret"}, "--api-key-file"},
        {{"serve", "--db", db, "--api-key=secret"}, "--api-key-file"},
        {{"serve", "--db", db, "--role", "cloud"}, "--tls-cert"},
        {{"serve", "--db", db, "--tls-cert", "c.pem"}, "go together"},
        {{"serve", "--db", db, "--role", "moon"}, "local or cloud"},
        {{"serve", "--db", (scratch / "none.db").string()}, "does not exist"},
        {{"serve"}, "--db"},
        {{"serve", "--db", db, "--api-key-file", (scratch / "nokey").string()}, "cannot read the API key file"},
        {{"serve", "--db", db, "--api-key-file", scratch.Write("empty", "\n").string()}, "is empty"},
        {{"serve", "--db", db, "--port", "70000"}, "--port"},
        {{"serve", "--db", db, "--role", "cloud", "--tls-cert", scratch.Write("c.pem", "x").string(), "--tls-key",
          scratch.Write("k.pem", "x").string(), "--port", "0"},
         "cannot load the TLS certificate"},
        {{"frobnicate"}, "unknown command"},
        // Kept pictures never land where another route serves files.
        {{"serve", "--db", db, "--role", "cloud", "--plain-http", "--cdn-root", (scratch / "cdn").string(),
          "--picture-cache", (scratch / "cdn/pictures").string()},
         "is inside the served folder"},
        {{"serve", "--db", db, "--role", "cloud", "--plain-http", "--local-root", (scratch / "local").string(),
          "--picture-cache", (scratch / "local").string()},
         "is inside the served folder"},
    };
    for (const auto& c : cases) {
        auto result = RunTool(c.args);
        // Rebuilds the command line for the failure messages, as the rows have no name of their
        // own.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(result.exitCode, 1) << joined << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << joined << "\n" << result.output;
        // Checked for each row, but it matters for the first two, which pass this word as the key.
        // Their error text has to name the option without repeating its value.
        EXPECT_EQ(result.output.find("secret"), std::string::npos) << "a key given on the command line is not echoed";
    }
}

TEST(CommandLineTest, NoArgumentsPrintTheUsageAsAnError) {
    auto result = RunTool({});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    // With a start position of 0, rfind can match only at the beginning, so this asks whether the
    // output starts with the text. The same idiom is used for the error messages in the tests
    // below.
    EXPECT_EQ(result.output.rfind("museum-server: the reference museum server", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("Usage: museum-server"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("--port N"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("serve needs --db"), std::string::npos) << "the usage alone: " << result.output;
    // On stderr: nothing on stdout. The shell sends the server's stderr away, so what comes back
    // is its stdout alone.
    auto stdoutOnly = test::RunProgram("sh", {"-c", "exec \"$0\" 2>/dev/null", ServerBinary()}, 30);
    EXPECT_EQ(stdoutOnly.exitCode, 1);
    EXPECT_EQ(stdoutOnly.output, "");
}

// Each way of asking must exit with 0 and print the whole list, whatever subcommand stands before
// it. A new option that belongs in the help needs an entry in the list to be covered.
TEST(CommandLineTest, HelpListsEveryCommandAndOption) {
    // The fifth row has an option but no subcommand before the request for help. In the last row
    // "x" is no valid port, yet it stands after --help and so is not looked at.
    const std::vector<std::vector<std::string>> asks = {
        {"--help"}, {"-h"}, {"help"}, {"serve", "--help"}, {"--db", "x.db", "-h"}, {"import", "-h"},
        // Help ends the line where it stands, as before.
        {"serve", "--help", "--port", "x"},
    };
    // Some entries carry a default value as well, so changing such a default means changing both
    // the help text and this list.
    const char* listed[] = {
        "serve", "import", "events", "triggers", "make-cert", "--role local|cloud", "--bind ADDRESS", "--port N",
        "--port-file FILE", "--db FILE", "--import-dir DIR", "--data DIR", "--local-root DIR", "--cdn-root DIR",
        "--api-key-file FILE", "--tls-cert FILE", "--tls-key FILE", "--plain-http", "--local-address URL",
        "--threads N", "--max-queued N", "--max-connections N", "--max-connections-per-client N",
        "--header-timeout S", "--body-timeout S", "--idle-timeout S", "--write-timeout S", "--max-events N", "--test-hooks", "--hooks-file FILE", "--quiet", "--name EVENT", "--out DIR",
        "COLLECTION.json", "HOST", "MUSEUM_SERVER_API_KEY", "connections need none (default 32)", "(default 1000000)",
        "(default 8080 local, 8443 cloud; 0 picks a free one)", "(default <data>/local)"};
    for (const auto& args : asks) {
        auto result = RunTool(args);
        EXPECT_EQ(result.exitCode, 0) << args[0] << "\n" << result.output;
        for (const char* text : listed) EXPECT_NE(result.output.find(text), std::string::npos) << args[0] << ": " << text;
    }
    // The counterpart of the last row above: arguments are read from left to right, so the bad
    // port is met before --help and the run ends with 1.
    EXPECT_EQ(RunTool({"serve", "--port", "x", "--help"}).exitCode, 1) << "what comes before the help is checked";
}

// Every option is tried with values just outside its range and with malformed ones, and the error
// must be the first thing printed. The commands name a database x.db that this test never creates,
// so the number has to be refused before the database is looked for.
TEST(CommandLineTest, BadNumbersAreRefusedBeforeAnythingStarts) {
    struct Family {
        const char* option;
        // Compared in full after the "museum-server: " prefix, so the range in the text is tested
        // along with the refusal.
        const char* message;
        std::vector<std::string> bad;  // besides the ones every family refuses
        // A value at the edge of the range, such as 65535 for --port or 2 for --threads, to show
        // that the limits themselves are accepted.
        std::string good;
    };
    // The refused values sit next to the limits where they can: --threads takes 2 to 1024, so 1
    // and 1025 fail, and --scale-jobs takes 0 to 64, so 65 fails.
    const Family families[] = {
        {"--port", "--port needs a number from 0 to 65535", {"65536", "70000"}, "65535"},
        {"--threads", "--threads needs a number from 2 to 1024", {"1", "0", "1025"}, "2"},
        {"--max-events", "--max-events needs a number from 0 to 1000000000", {"1000000001"}, "0"},
        {"--max-connections", "--max-connections needs a number from 1 to 1000000", {"0", "1000001"}, "1"},
        {"--write-burst", "--write-burst needs a number from 1 to 1000000", {"0", "1000001"}, "1"},
        {"--scale-jobs", "--scale-jobs needs a number from 0 to 64", {"65"}, "0"},
    };
    // The twenty-digit numbers do not fit into 64 bits, so a parser that wraps around or stops at
    // the first bad character would be caught. Others are forms that common C conversions accept
    // in full or in part: "80x" would be read as 80, and " 80" and "+80" as well. "-1" belongs
    // here because no option has a minimum below 0.
    const std::vector<std::string> everyFamily = {"-1", "abc", "", "99999999999999999999", "-99999999999999999999",
                                                  "80x", "8 0", "1.5", "1e3", "+80", " 80", "0x50"};
    for (const auto& family : families) {
        std::vector<std::string> bad = everyFamily;
        bad.insert(bad.end(), family.bad.begin(), family.bad.end());
        for (const auto& text : bad) {
            // Each value is tried behind the serve command and again with no subcommand, where the
            // option comes first. Both must give the same message.
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{"serve", "--db", "x.db", family.option, text},
                  std::vector<std::string>{family.option, text, "--db", "x.db"}}) {
                auto result = RunTool(args);
                EXPECT_EQ(result.exitCode, 1) << family.option << " \"" << text << "\"\n" << result.output;
                // The line break twice after the message means that it ends there and a blank line
                // follows. What comes after that is left open.
                EXPECT_EQ(result.output.rfind(std::string("museum-server: ") + family.message + "\n\n", 0), 0u)
                    << family.option << " \"" << text << "\"\n" << result.output;
            }
        }
        // Here the option is the last argument and has nothing after it, which has its own
        // message, different from the one for a bad number.
        auto missing = RunTool({"serve", "--db", "x.db", family.option});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.output.rfind(std::string("museum-server: ") + family.option + " needs a value\n", 0), 0u)
            << missing.output;
        // A good number passes on to the help, which ends the line.
        EXPECT_EQ(RunTool({"serve", family.option, family.good, "--help"}).exitCode, 0) << family.option;
    }
    // The deadlines take seconds with a fraction, above 0.
    for (const char* option : {"--header-timeout", "--body-timeout", "--idle-timeout", "--write-timeout"}) {
        // The range leaves out 0 and includes 3600, so 0 and 3601 are the nearest whole numbers
        // outside it. "1s" shows that a unit is not accepted.
        for (const char* text : {"0", "-1", "3601", "x", "1s"}) {
            auto result = RunTool({"serve", "--db", "x.db", option, text});
            EXPECT_EQ(result.output.rfind(std::string("museum-server: ") + option +
                                              " needs a number of seconds above 0, at most 3600",
                                          0),
                      0u)
                << option << " " << text << "\n" << result.output;
        }
        EXPECT_EQ(RunTool({"serve", option, "0.25", "--help"}).exitCode, 0) << option;
    }
    // The first wrong argument is the one named.
    auto unknownFirst = RunTool({"serve", "--frob", "--port", "x"});
    EXPECT_EQ(unknownFirst.exitCode, 1);
    EXPECT_EQ(unknownFirst.output.rfind("museum-server: unknown option \"--frob\"\n", 0), 0u) << unknownFirst.output;
    // Both arguments are wrong. The number is reported because it comes first, so an unknown
    // option further on must not be looked for ahead of the values.
    auto numberFirst = RunTool({"--threads", "1", "--frob"});
    EXPECT_EQ(numberFirst.output.rfind("museum-server: --threads needs a number from 2 to 1024\n", 0), 0u)
        << numberFirst.output;
    // --plain-http takes no value, so the form with "=1" is refused as one unknown option. It is
    // also named ahead of the final --port, which lacks its value.
    auto flagValue = RunTool({"serve", "--db", "x.db", "--plain-http=1", "--port"});
    EXPECT_EQ(flagValue.output.rfind("museum-server: unknown option \"--plain-http=1\"\n", 0), 0u) << flagValue.output;
    // 80 is a valid port, so the refusal is about the option: it belongs to serve, and import does
    // not know it.
    auto elsewhere = RunTool({"import", "--db", "x.db", "--port", "80", "a.json"});
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_EQ(elsewhere.output.rfind("museum-server: unknown option \"--port\"\n", 0), 0u) << elsewhere.output;
}

// Two servers run one after the other on the same database, the first with a key in its
// environment and the second without. The same queries then show what the key changes.
TEST(StartupTest, KeyFromTheEnvironmentAndNoKeyAtAll) {
    ScratchDir scratch;
    std::string db = (scratch / "museum.db").string();
    ASSERT_EQ(RunTool({"import", "--db", db, scratch.Write("a.json", R"([{"n":1}])").string()}).exitCode, 0);
    {
        // The last argument is the environment given to this server. The surrounding block ends
        // its life before the second server starts.
        ServerProcess server(scratch.path(), {"--db", db}, {{"MUSEUM_SERVER_API_KEY", "from-env"}});
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        // Without a key the request is refused. Just the status is compared, so the wording of the
        // refusal can change freely.
        EXPECT_EQ(FindAll(server.port(), "a").substr(0, 3), "401");
        EXPECT_EQ(FindAll(server.port(), "a", "from-env"), R"(200 [{"n":1}])");
        EXPECT_EQ(server.Stop(), 0);
    }
    ServerProcess open(scratch.path(), {"--db", db});
    std::string error;
    ASSERT_TRUE(open.Start(error)) << error;
    EXPECT_EQ(FindAll(open.port(), "a"), R"(200 [{"n":1}])");
    // A server that has no key ignores one that is sent, so a client set up with a key still gets
    // its answer.
    EXPECT_EQ(FindAll(open.port(), "a", "anything"), R"(200 [{"n":1}])");
    // Running without a key has to be mentioned in the log.
    EXPECT_NE(open.Log().find("no Api-Key"), std::string::npos) << open.Log();
    EXPECT_EQ(open.Stop(), 0);
}

// The cloud role is refused without a certificate in the test of the settings above; with
// --plain-http it starts without one. The server then runs without a remote-config.json, which
// must cost it just that one route and not the start.
TEST(StartupTest, PlainHttpCloudRoleNeedsToBeAskedFor) {
    ScratchDir scratch;
    std::string db = (scratch / "museum.db").string();
    ServerProcess server(scratch.path(), {"--role", "cloud", "--plain-http", "--db", db, "--import-dir",
                                          scratch.path().string()});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = LocalClient(server.port());
    auto config = client.Get("/remote-config");
    // The result is empty when no answer came, so it has to be checked before its status is read.
    ASSERT_TRUE(config);
    EXPECT_EQ(config->status, 503) << "no remote-config.json in the data folder";
    EXPECT_EQ(server.Stop(), 0);
}

// The demo data as shipped: every collection imports, and every picture a record names exists.
TEST(DemoDataTest, CollectionsImportAndPicturesResolve) {
    ScratchDir scratch;
    std::filesystem::path demo = std::filesystem::path(SourceDir()) / "demo";
    // The database goes into the scratch folder, so the test does not write one next to the
    // shipped data.
    ServerProcess server(scratch.path(), {"--role", "cloud", "--plain-http", "--db", (scratch / "demo.db").string(),
                                          "--import-dir", (demo / "db").string(), "--data", demo.string()});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = LocalClient(server.port());

    // Fetches a whole collection. A gtest ASSERT cannot be used in a function that returns a
    // value, so a failed request is recorded and null is returned. Loops over null run zero times,
    // and the test goes on to its other checks.
    auto collection = [&](const std::string& name) {
        auto result = PostJson(client, "/find", R"({"collection":")" + name + R"(","filter":{}})");
        EXPECT_TRUE(result && result->status == 200) << name;
        return result ? ParseJson(result->body) : nlohmann::ordered_json();
    };
    auto localizations = collection("localizations");
    std::map<std::string, std::set<std::string>> keysByLanguage;
    for (const auto& entry : localizations) {
        keysByLanguage[entry["language"].get<std::string>()].insert(entry["key"].get<std::string>());
    }
    // Has to come before the lookups below, because operator[] on a map adds an empty set for a
    // language that is not there.
    ASSERT_EQ(keysByLanguage.size(), 2u);
    EXPECT_EQ(keysByLanguage["cs"], keysByLanguage["en"]) << "every text in both languages";
    // The English keys can stand for both languages because the two sets were just compared.
    const auto& keys = keysByLanguage["en"];

    // Takes its own copy of the id because it cuts off the extension: "vase.png" is asked for as
    // "vase", and "a.b.png" as "a.b", since the last dot counts.
    auto pictureExists = [&](std::string id) {
        if (auto dot = id.rfind('.'); dot != std::string::npos) id.resize(dot);
        auto result = client.Get(("/download/image/" + id + "?w=70&h=120&").c_str());
        return result && result->status == 200;
    };
    auto categories = collection("poi_categories");
    // Without a lower bound an empty collection would pass, because the loop below would have
    // nothing to check.
    EXPECT_GE(categories.size(), 4u);
    std::set<std::string> categoryIds;
    for (const auto& category : categories) {
        // Collected here for the places further down, each of which must name one of these
        // categories.
        categoryIds.insert(category["id"].get<std::string>());
        EXPECT_TRUE(keys.count(category["name"].get<std::string>())) << category.dump();
        EXPECT_TRUE(pictureExists(category["image_id"].get<std::string>())) << category.dump();
    }
    auto places = collection("poi_content");
    EXPECT_GE(places.size(), 8u);
    for (const auto& place : places) {
        EXPECT_TRUE(categoryIds.count(place["category"].get<std::string>())) << place.dump();
        EXPECT_TRUE(keys.count(place["name"].get<std::string>())) << place.dump();
        EXPECT_TRUE(keys.count(place["text"].get<std::string>())) << place.dump();
        EXPECT_TRUE(pictureExists(place["image_id"].get<std::string>())) << place.dump();
        // Coordinates are stored as one string. The check asks only for a comma in it, not for
        // valid numbers.
        EXPECT_NE(place["coordinates"].get<std::string>().find(','), std::string::npos) << place.dump();
    }
    std::set<std::string> contentTypes;
    std::set<std::string> filterNames;
    // Filled before the QR records are read, because those of type face_filter refer to a filter
    // by name.
    for (const auto& filter : collection("face_filters")) filterNames.insert(filter["name"].get<std::string>());
    for (const auto& qr : collection("qr_content")) {
        contentTypes.insert(qr["content_type"].get<std::string>());
        EXPECT_TRUE(keys.count(qr["title"].get<std::string>())) << qr.dump();
        EXPECT_TRUE(keys.count(qr["text"].get<std::string>())) << qr.dump();
        // A QR record may leave out its picture or hold an empty id, unlike categories and places,
        // where the id is required.
        if (qr.contains("image_id") && !qr["image_id"].get<std::string>().empty()) {
            EXPECT_TRUE(pictureExists(qr["image_id"].get<std::string>())) << qr.dump();
        }
        if (qr["content_type"] == "face_filter") {
            EXPECT_TRUE(filterNames.count(qr["face_filter"].get<std::string>()));
        }
    }
    // The sets must be equal, so a type that no record uses fails as well as a type that is not
    // listed here. A new content type in the demo data needs an entry.
    EXPECT_EQ(contentTypes, (std::set<std::string>{"embedded_web", "audio", "document", "external_web", "ghost",
                                                   "unlock", "face_filter"}));
    auto config = client.Get("/remote-config");
    ASSERT_TRUE(config);
    // The lookup gives a reference into the temporary document, but plain auto copies the value,
    // so it can be used after this statement. With auto& it would refer to a document that is
    // gone.
    auto environments = ParseJson(config->body)["config"]["environments"];
    for (const char* level : {"production", "staging", "development"}) {
        // Must carry the port of this very server, while the local address on the next line is the
        // same fixed one for all three levels.
        EXPECT_EQ(environments[level]["db_url"], "http://127.0.0.1:" + std::to_string(server.port())) << level;
        EXPECT_EQ(environments[level]["local_server_address"], "http://127.0.0.1:8080") << level;
    }
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace museum_test

namespace museum_test {
namespace {

// Runs museum-server and keeps its stdout alone: what a pipe or a script reading it gets.
test::ProgramRun CommandLineStdoutOf(const std::vector<std::string>& args) {
    // The server's path becomes $0 and the arguments appended below become "$@". The quotes keep
    // each argument whole, even one with spaces. Exec passes the server's own exit code back.
    std::vector<std::string> line = {"-c", "exec \"$0\" \"$@\" 2>/dev/null", ServerBinary()};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunProgram("sh", line, 30);
}

// Each folder option is given a path that is missing or is a plain file, and the first line of
// output must name the option and the path. The message ends with a line break in the comparison,
// so the path cannot be followed by anything else.
TEST(StartupTest, ServedFoldersThatAreNotThereAreRefusedByName) {
    ScratchDir scratch;
    const std::string db = (scratch / "museum.db").string();
    ASSERT_EQ(RunTool({"import", "--db", db, scratch.Write("a.json", "[]").string()}).exitCode, 0);
    const std::string missing = (scratch / "no-such-folder").string();
    const std::string file = scratch.Write("plain-file", "x").string();
    const std::string folder = scratch.path().string();
    struct Case {
        // Added after "serve --db", so a row holds just the folder settings.
        std::vector<std::string> args;
        std::string message;
    };
    // In the third row --data is a good folder and only --local-root is missing, which shows that
    // an explicit folder is checked by itself.
    const Case cases[] = {
        {{"--data", missing}, "museum-server: --data " + missing + " does not exist"},
        {{"--data", file}, "museum-server: --data " + file + " is not a folder"},
        {{"--data", folder, "--local-root", missing}, "museum-server: --local-root " + missing + " does not exist"},
        {{"--local-root", file}, "museum-server: --local-root " + file + " is not a folder"},
        {{"--cdn-root", missing}, "museum-server: --cdn-root " + missing + " does not exist"},
        {{"--role", "cloud", "--plain-http", "--cdn-root", missing},
         "museum-server: --cdn-root " + missing + " does not exist"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"serve", "--db", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = RunTool(args);
        EXPECT_EQ(result.exitCode, 1) << c.message << "\n" << result.output;
        EXPECT_EQ(result.output.rfind(c.message + "\n", 0), 0u) << result.output;
    }
    // Folders that are there, and the defaults under --data that are not, start as before.
    ServerProcess server(scratch.path(), {"--db", db, "--data", folder, "--local-root", folder, "--cdn-root", folder});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    EXPECT_EQ(FindAll(server.port(), "a"), "200 []");
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ImportTest, AFailedImportIntoANewDatabaseLeavesNoFileBehind) {
    ScratchDir scratch;
    const auto bad = scratch.Write("a.json", "[{");
    const auto good = scratch.Write("b.json", R"([{"m":1}])");
    // Lists which of the database file and SQLite's companion files exist, for example
    // "new.db-wal". Returning the names instead of a yes or no lets a failure show what was left
    // behind.
    const auto created = [&](const std::string& name) {
        std::vector<std::string> left;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (std::filesystem::exists(scratch / (name + suffix))) left.push_back(name + suffix);
        return left;
    };
    auto failed = RunTool({"import", "--db", (scratch / "new.db").string(), good.string(), bad.string()});
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(failed.output.find("import failed, nothing changed"), std::string::npos) << failed.output;
    EXPECT_EQ(created("new.db"), std::vector<std::string>{});

    // The same at the start of serve --import-dir: no database, and the server does not start.
    ScratchDir imports;
    imports.Write("a.json", "[{");
    auto serve = RunTool({"serve", "--db", (scratch / "served.db").string(), "--import-dir", imports.path().string()});
    EXPECT_EQ(serve.exitCode, 1) << serve.output;
    EXPECT_EQ(created("served.db"), std::vector<std::string>{});

    // An existing database keeps its file and its documents.
    const std::string db = (scratch / "kept.db").string();
    ASSERT_EQ(RunTool({"import", "--db", db, good.string()}).exitCode, 0);
    // The import fails as before, but this database existed already. Removing what a failed import
    // leaves must not reach it.
    EXPECT_EQ(RunTool({"import", "--db", db, bad.string()}).exitCode, 1);
    ASSERT_TRUE(std::filesystem::exists(db));
    ServerProcess server(scratch.path(), {"--db", db});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    EXPECT_EQ(FindAll(server.port(), "b"), R"(200 [{"m":1}])");
    EXPECT_EQ(server.Stop(), 0);
}

// Having nothing to list is no error, so the exit code is 0. The message goes to stderr so that a
// script reading the list does not take it for an entry.
TEST(CommandLineTest, EventsAndTriggersOfAnEmptyStoreSaySoOnStderrOnly) {
    ScratchDir scratch;
    const std::string db = (scratch / "museum.db").string();
    // Importing an empty array creates the database, which then holds neither events nor triggers.
    ASSERT_EQ(RunTool({"import", "--db", db, scratch.Write("a.json", "[]").string()}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"events", "--db", db}, "museum-server: no analytics events in " + db + "\n"},
        {{"events", "--db", db, "--name", "app_start"}, "museum-server: no analytics events named \"app_start\" in " + db + "\n"},
        {{"triggers", "--db", db}, "museum-server: no experience triggers in " + db + "\n"},
    };
    for (const auto& c : cases) {
        auto both = RunTool(c.args);
        EXPECT_EQ(both.exitCode, 0) << both.output;
        // The full output equals the message, and the run below shows stdout without it, so it
        // must have been written to stderr.
        EXPECT_EQ(both.output, c.message);
        auto stdoutOnly = CommandLineStdoutOf(c.args);
        EXPECT_EQ(stdoutOnly.exitCode, 0);
        EXPECT_EQ(stdoutOnly.output, "") << "nothing on stdout for a pipe";
    }

    // With a trigger stored, the list is on stdout as before.
    ServerProcess server(scratch.path(), {"--db", db});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto client = LocalClient(server.port());
    auto sent = PostJson(client, "/trigger_experience", R"({"name":"vb"})");
    ASSERT_TRUE(sent && sent->status == 200);
    // Stopped before the list is read, so the trigger has to come from the database and not from
    // the running server.
    EXPECT_EQ(server.Stop(), 0);
    auto listed = CommandLineStdoutOf({"triggers", "--db", db});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.output.find("\"vb\""), std::string::npos) << listed.output;
}

// The log is compared as a whole, so one extra line fails the test. The steps before it cause the
// things a server might report: an import, a refused key, a trigger and a stop.
TEST(StartupTest, QuietPrintsOnlyWarningsAndErrors) {
    ScratchDir scratch;
    scratch.Write("import/a.json", R"([{"n":1}])");
    const std::string db = (scratch / "museum.db").string();
    ServerProcess quiet(scratch.path(),
                        {"--db", db, "--import-dir", (scratch / "import").string(), "--quiet", "--bind", "0.0.0.0",
                         "--api-key-file", scratch.Write("key", "k\n").string()});
    std::string error;
    ASSERT_TRUE(quiet.Start(error)) << error;
    auto client = LocalClient(quiet.port());
    EXPECT_EQ(FindAll(quiet.port(), "a").substr(0, 3), "401");
    EXPECT_EQ(FindAll(quiet.port(), "a", "k"), R"(200 [{"n":1}])");
    auto sent = PostJson(client, "/trigger_experience", R"({"name":"vb"})", "k");
    ASSERT_TRUE(sent && sent->status == 200);
    // The server must have stopped before the log is compared, or a line written while stopping
    // could be missed.
    EXPECT_EQ(quiet.Stop(), 0);
    // The warning about listening beyond loopback stays; the import summary, the listening line,
    // the refused key, the trigger and the stop line go.
    EXPECT_EQ(quiet.Log(), "[museum-server] warning: listening beyond loopback on 0.0.0.0\n");
}

}  // namespace
}  // namespace museum_test
