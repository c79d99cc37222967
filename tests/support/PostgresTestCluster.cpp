/*
 * Keeps one lazily started PostgreSQL cluster for the whole test program and hands out databases
 * in it. The first request starts the cluster under a mutex, so concurrent callers wait and then
 * share its outcome. A global test environment ends it, after which pointers handed out earlier
 * are dangling.
 */
#include "tests/support/PostgresTestCluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace test {

namespace {

struct PostgresTestClusterState {
    std::mutex mutex;
    std::unique_ptr<hostcommon::PostgresCluster> cluster;
    bool tried = false;
    std::string failure;
};

PostgresTestClusterState& PostgresTestClusterShared() {
    // A local static is built on first use, whatever the order in which other globals are
    // initialised.
    static PostgresTestClusterState state;
    return state;
}

// Stops the cluster after the last test, while the program can still report a failure.
class PostgresTestClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        auto& state = PostgresTestClusterShared();
        std::lock_guard lock(state.mutex);
        state.cluster.reset();
    }
};

// Registered before main runs; GoogleTest takes ownership of the object, so nothing here deletes
// it.
[[maybe_unused]] ::testing::Environment* const kPostgresTestClusterEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresTestClusterEnvironment);

}  // namespace

hostcommon::PostgresCluster* SharedPostgresCluster(std::string& error) {
    auto& state = PostgresTestClusterShared();
    std::lock_guard lock(state.mutex);
    if (!state.tried) {
        // Set before the attempt, so a failed start is remembered too.
        state.tried = true;
        auto cluster = std::make_unique<hostcommon::PostgresCluster>();
        if (cluster->Start(state.failure)) state.cluster = std::move(cluster);
        else state.failure = "the test PostgreSQL cluster did not start: " + state.failure;
    }
    if (!state.cluster) error = state.failure;
    return state.cluster.get();
}

std::string FreshPostgresDatabase(std::string& error, std::string* name) {
    auto* cluster = SharedPostgresCluster(error);
    if (cluster == nullptr) return {};
    std::string database = cluster->CreateDatabase(error);
    // Written even on failure, when it becomes empty.
    if (name != nullptr) *name = database;
    return database.empty() ? std::string() : cluster->Url(database);
}

}  // namespace test
