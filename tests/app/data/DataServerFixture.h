#pragma once
// A real museum-server (local role, the demo documents, an API key, fault hooks) for the whole
// suite, a fresh engine per test with the localization system configured for cs and en, and
// frames run like the host's until a condition holds.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/FrameRunner.h"
#include "engine/l10n/MemoryTableSource.h"
#include "engine/l10n/StringTable.h"
#include "engine/net/HttpRequest.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"
#include "tests/support/RunFramesUntil.h"

namespace data_test {

inline constexpr const char* kApiKey = "data-tests-key-0123456789";

class DataServerFixture : public test::EngineFixture {
protected:
    static void SetUpTestSuite();
    static void SetUpShared();  // the server, run through `suite`
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string BaseUrl();
    static httplib::Client Control();
    // Adds fault hooks (one object or an array, as museum-server takes them).
    static void AddHooks(const std::string& json);
    // The requests the server received since the last clear.
    static nlohmann::json Requests();
    // The documents of one demo collection, in file order.
    static nlohmann::json DemoCollection(const std::string& name);

    // Configures the localization system with these locales (code and display name).
    void ConfigureLocales(const std::string& localesJson = R"([{"code":"cs","name":"Čeština"},{"code":"en","name":"English"}])");
    std::shared_ptr<eng::MemoryTableSource> tables = std::make_shared<eng::MemoryTableSource>();
    // Asks the string database for a table and runs frames until it answers (null: missing).
    std::shared_ptr<eng::StringTable> LoadTable(const std::string& collection, const std::string& code);

    // Runs frames until `done` or `limit` of wall time; false when it timed out.
    template <class F>
    bool RunUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return test::RunFramesUntil(*engine, std::move(done), limit);
    }
    // Runs frames for `wall` of wall time.
    void RunWall(std::chrono::milliseconds wall) {
        RunUntil([] { return false; }, wall);
    }
    // Sends `marker` through the app's HTTP client after everything the test has started and runs
    // frames until it has come back and no other transfer is pending, then one more frame: every
    // request sent before it has been answered by now, and its answer delivered or dropped. What
    // has not reached the server or a callback by then was never sent or never comes.
    void RunUntilAnswered(const eng::HttpRequest& marker);
    // The same with a control request, which the server answers at once and does not record.
    void RunUntilAnswered();

    static std::unique_ptr<museum_test::ScratchDir> scratch;
    static std::unique_ptr<museum_test::ServerProcess> server;
    static test::SuiteSetup suite;
};

// "[...]" with one table entry per object: {"key":..,"value":..}.
std::string TableFile(const std::string& collection, const std::string& code, const std::string& entries);

}  // namespace data_test
