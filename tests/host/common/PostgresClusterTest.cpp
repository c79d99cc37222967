// The throwaway PostgreSQL cluster that the tests and the benchmarks share: on a socket in its own
// folder only, with the settings that make it fast, run by the right user, and gone when stopped.

#include "host/common/PostgresCluster.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(PostgresClusterTest, ServesOnlyOnASocketInItsFolderAndIsGoneWhenStopped) {
    hostcommon::PostgresCluster cluster;
    std::string error;
    ASSERT_TRUE(cluster.Start(error)) << error;
    const std::filesystem::path folder = cluster.Folder();
    ASSERT_GT(cluster.port(), 0);
    EXPECT_TRUE(std::filesystem::is_socket(folder / (".s.PGSQL." + std::to_string(cluster.port()))));

    struct Setting {
        const char* name;
        const char* value;
    };
    const Setting settings[] = {{"listen_addresses", ""}, {"fsync", "off"}, {"port", nullptr}};
    for (const auto& setting : settings) {
        auto value = cluster.Query("postgres", std::string("SHOW ") + setting.name, error);
        ASSERT_TRUE(value) << error;
        EXPECT_EQ(*value, setting.value ? setting.value : std::to_string(cluster.port())) << setting.name;
    }
    // initdb refuses root: as root the server runs as the distribution's "postgres" user.
    struct stat data {};
    ASSERT_EQ(stat((folder / "data").c_str(), &data), 0);
    if (geteuid() == 0) EXPECT_NE(data.st_uid, 0u);
    else EXPECT_EQ(data.st_uid, geteuid());

    // Databases made per test are each fresh and named apart.
    std::string first = cluster.CreateDatabase(error);
    ASSERT_FALSE(first.empty()) << error;
    std::string second = cluster.CreateDatabase(error);
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_NE(first, second);
    ASSERT_TRUE(cluster.Query(first, "CREATE TABLE t (x int)", error)) << error;
    auto tables = cluster.Query(second, "SELECT count(*) FROM pg_tables WHERE tablename = 't'", error);
    ASSERT_TRUE(tables) << error;
    EXPECT_EQ(*tables, "0");
    EXPECT_FALSE(cluster.Query(first, "SELECT * FROM no_such_table", error));
    EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;

    cluster.Stop();
    EXPECT_FALSE(cluster.Running());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(PostgresClusterTest, ItsProgramsAreFoundWhereTheDistributionPutsThem) {
    std::string error;
    auto bin = hostcommon::PostgresCluster::FindBinaries(error);
    ASSERT_FALSE(bin.empty()) << error;
    EXPECT_TRUE(std::filesystem::exists(bin / "initdb"));
    EXPECT_TRUE(std::filesystem::exists(bin / "pg_ctl"));
}

}  // namespace
