// The throwaway PostgreSQL cluster that the tests and the benchmarks share: on a socket in its own
// folder only, with the settings that make it fast, run by the right user, and gone when stopped.

#include "host/common/ChildProcess.h"
#include "host/common/PostgresCluster.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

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

TEST(PostgresClusterTest, AProcessKilledWithItsClusterRunningLeavesNoServerBehind) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The process that is killed: it starts a cluster, tells where, and waits.
        ::close(fds[0]);
        hostcommon::PostgresCluster cluster;
        std::string error;
        std::string said = cluster.Start(error) ? cluster.Folder().string() + "\n" : "failed: " + error + "\n";
        if (::write(fds[1], said.data(), said.size()) < 0) _exit(1);
        pause();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    ::close(fds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; said.find('\n') == std::string::npos && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const std::filesystem::path folder = said.substr(0, said.find('\n'));
    // The server's process, from the first line of its pid file.
    const int serverPid = std::atoi(hostcommon::ReadTextFile(folder / "data" / "postmaster.pid").c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(said.rfind("failed", 0), std::string::npos) << said;
    ASSERT_GT(serverPid, 0);
    // The watchdog stops the server (immediately) and removes the folder: a few seconds at most.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(folder) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    // Gone, or ended and not yet reaped by its parent (which is not this process).
    auto serverRuns = [serverPid] {
        std::string stat = hostcommon::ReadTextFile("/proc/" + std::to_string(serverPid) + "/stat");
        auto state = stat.rfind(')');
        return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
    };
    while (serverRuns() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(serverRuns()) << "the server still runs";
}

TEST(PostgresClusterTest, ItsProgramsAreFoundWhereTheDistributionPutsThem) {
    std::string error;
    auto bin = hostcommon::PostgresCluster::FindBinaries(error);
    ASSERT_FALSE(bin.empty()) << error;
    EXPECT_TRUE(std::filesystem::exists(bin / "initdb"));
    EXPECT_TRUE(std::filesystem::exists(bin / "pg_ctl"));
}

}  // namespace
