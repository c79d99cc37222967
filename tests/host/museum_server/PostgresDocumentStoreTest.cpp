// What only the PostgreSQL store has: URLs that must not hold a password, the password taken the
// standard libpq ways, the bounded pool of connections and connections that the database dropped.

#include "host/museum-server/DocumentStore.h"
#include "host/museum-server/PostgresDocumentStore.h"
#include "tests/support/PostgresTestCluster.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace museum_test {
namespace {

using museum::DocumentStore;
using museum::PostgresDocumentStore;

// The shared cluster, or a failed test with the reason it did not start.
hostcommon::PostgresCluster* Cluster() {
    std::string error;
    auto* cluster = test::SharedPostgresCluster(error);
    EXPECT_NE(cluster, nullptr) << error;
    return cluster;
}

TEST(PostgresUrlTest, APasswordInTheUrlIsRefusedAndNeverRepeated) {
    const char* const withPassword[] = {
        "postgresql://museum:s3cret-pw@db.example/museum",
        "postgres://museum:s3cret-pw@db.example:5433/museum",
        "postgresql:///museum?host=/run/postgresql&password=s3cret-pw",
        "postgresql://museum@db.example/museum?sslmode=require&password=s3cret-pw",
    };
    for (const char* url : withPassword) {
        std::string reason = PostgresDocumentStore::CheckUrl(url);
        EXPECT_NE(reason.find("PGPASSWORD"), std::string::npos) << url << ": " << reason;
        EXPECT_EQ(reason.find("s3cret-pw"), std::string::npos) << reason;
        std::string error;
        EXPECT_FALSE(DocumentStore::Open(url, true, error)) << url;
        EXPECT_EQ(error.find("s3cret-pw"), std::string::npos) << error;
        // The command line refuses it before anything is opened.
        auto run = RunTool({"import", "--db", url, "a.json"});
        EXPECT_EQ(run.exitCode, 1) << url;
        EXPECT_NE(run.output.find("password in the PostgreSQL URL"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("s3cret-pw"), std::string::npos) << run.output;
    }
    for (const char* url : {"postgresql://museum@db.example/museum", "postgres:///museum?host=/run/postgresql",
                            "postgresql://db.example:5433/museum?sslmode=verify-full"}) {
        EXPECT_EQ(PostgresDocumentStore::CheckUrl(url), "") << url;
    }
    EXPECT_NE(PostgresDocumentStore::CheckUrl("postgresql://db.example/museum?nosuchoption=1"), "");
}

TEST(PostgresUrlTest, ThePasswordComesFromPgpassfileOrPgpassword) {
    auto* cluster = Cluster();
    ASSERT_TRUE(cluster);
    std::string error;
    ASSERT_TRUE(cluster->CreatePasswordRole("museum_pw", "Pw-0f-the-test", error)) << error;
    std::string database = cluster->CreateDatabase(error, "museum_pw");
    ASSERT_FALSE(database.empty()) << error;
    const std::string url = cluster->Url(database, "museum_pw");
    ScratchDir scratch;
    auto collection = scratch.Write("rooms.json", R"([{"n":1}])");
    auto passfile = scratch.Write("pgpass", "*:*:*:museum_pw:Pw-0f-the-test\n");
    std::filesystem::permissions(passfile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto wrongfile = scratch.Write("wrong", "*:*:*:museum_pw:not-it\n");
    std::filesystem::permissions(wrongfile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct Case {
        std::map<std::string, std::string> env;
        bool imports;
    };
    const Case cases[] = {
        {{{"PGPASSFILE", passfile.string()}}, true},
        {{{"PGPASSWORD", "Pw-0f-the-test"}}, true},
        {{{"PGPASSFILE", wrongfile.string()}}, false},
        {{{"PGPASSFILE", (scratch / "absent").string()}}, false},
    };
    for (const auto& c : cases) {
        auto run = RunTool({"import", "--db", url, collection.string()}, c.env);
        EXPECT_EQ(run.exitCode, c.imports ? 0 : 1) << c.env.begin()->first << ": " << run.output;
        EXPECT_EQ(run.output.find("Pw-0f-the-test"), std::string::npos) << run.output;
        if (!c.imports) {
            EXPECT_NE(run.output.find("password"), std::string::npos) << run.output;
        }
    }
}

// A store on a fresh database of the shared cluster.
class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        cluster = Cluster();
        ASSERT_TRUE(cluster);
        std::string error;
        database = cluster->CreateDatabase(error);
        ASSERT_FALSE(database.empty()) << error;
        store = DocumentStore::Open(cluster->Url(database), true, error);
        ASSERT_TRUE(store) << error;
    }

    hostcommon::PostgresCluster* cluster = nullptr;
    std::string database;
    std::unique_ptr<DocumentStore> store;
};

TEST_F(PostgresStoreTest, ManyThreadsShareTheSmallPool) {
    std::atomic<int> failures{0};
    std::atomic<int> mostConnections{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 24; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                std::string threadError;
                bool ok = i % 4 == 0 ? store->AddTrigger("t" + std::to_string(t), threadError)
                                     : store->Documents("a", threadError) != nullptr;
                if (!ok) ++failures;
            }
            std::string countError;
            // Counted from another database, so that the counting connections are not counted.
            auto count = cluster->Query(
                "postgres", "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database + "'", countError);
            int seen = count ? std::stoi(*count) : 0;
            for (int most = mostConnections; seen > most && !mostConnections.compare_exchange_weak(most, seen);) {
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(mostConnections, 0);
    EXPECT_LE(mostConnections, static_cast<int>(PostgresDocumentStore::kPoolSize));
    EXPECT_EQ(store->Triggers().size(), 24u * 5u);
}

TEST_F(PostgresStoreTest, ConnectionsTheDatabaseDroppedAreOpenedAgainWithALogLine) {
    std::string error;
    ScratchDir scratch;
    ASSERT_TRUE(store->Import({scratch.Write("a.json", R"([{"n":1}])")}, error)) << error;
    ASSERT_TRUE(store->Documents("a", error)) << error;
    auto dropAll = [&] {
        return cluster->Query(database,
                              "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                              "WHERE datname = current_database() AND pid <> pg_backend_pid()",
                              error);
    };
    // Each kind of use on a connection that is gone: a read, and the writes, which are sent again
    // only because the database never answered their first statement.
    struct Case {
        const char* what;
        std::function<bool()> use;
    };
    const Case cases[] = {
        {"read", [&] { return store->Documents("a", error) != nullptr && store->DocumentCount() == 1; }},
        {"events", [&] { return store->AddEvents({{"qrOpened", "{}", ""}}, error); }},
        {"trigger", [&] { return store->AddTrigger("vb", error); }},
        {"import", [&] { return store->Import({scratch.Write("a.json", R"([{"n":2}])")}, error).has_value(); }},
    };
    for (const auto& c : cases) {
        auto dropped = dropAll();
        ASSERT_TRUE(dropped) << error;
        ASSERT_EQ(*dropped, "1") << c.what;
        ::testing::internal::CaptureStdout();
        bool ok = c.use();
        std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << c.what << ": " << error;
        EXPECT_NE(log.find("was lost; opened it again"), std::string::npos) << c.what << ": " << log;
    }
    EXPECT_EQ(store->EventCount(), 1u);
    EXPECT_EQ(store->Triggers().size(), 1u);
    EXPECT_EQ(store->Documents("a", error)->front().text, R"({"n":2})");
}

TEST_F(PostgresStoreTest, ARowLongerThanADocumentMayBeIsLeftOutOfTheAnswer) {
    ScratchDir scratch;
    std::string error;
    ASSERT_TRUE(store->Import({scratch.Write("a.json", R"([{"n":1},{"n":2}])")}, error)) << error;
    // Written past the import, which never stores one: a text of 16 MiB and a byte more.
    ASSERT_TRUE(cluster->Query(database,
                               "INSERT INTO documents (collection, seq, body) VALUES ('a', 1000, '{\"x\":\"' || "
                               "repeat('y', 16 * 1024 * 1024 - 7) || '\"}'); "
                               "UPDATE import_generation SET value = value + 1",
                               error))
        << error;
    auto length = cluster->Query(database, "SELECT octet_length(body) FROM documents WHERE seq = 1000", error);
    ASSERT_TRUE(length) << error;
    EXPECT_EQ(*length, std::to_string(DocumentStore::kDocumentLimits.maxBytes + 1));
    auto documents = store->Documents("a", error);
    ASSERT_TRUE(documents) << error;
    ASSERT_EQ(documents->size(), 2u);
    EXPECT_EQ((*documents)[1].text, R"({"n":2})");
}

}  // namespace
}  // namespace museum_test
