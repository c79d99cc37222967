// A suite whose shared server cannot start: each of its tests fails with the server's error,
// where a failure inside SetUpTestSuite would have made them skips that pass.

#include "tests/support/SuiteSetup.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/ServerProcess.h"

namespace museum_test {
namespace {

TEST(SuiteSetupTest, AServerThatCannotStartFailsEachTestOfTheSuite) {
    // Static: EXPECT_FATAL_FAILURE takes no local variables.
    static test::SuiteSetup setup;
    static ScratchDir scratch;
    static bool ready = true;
    bool pastTheServer = false;
    setup.Run([&pastTheServer] {
        hostcommon::ServerProcess server("/bin/false", scratch.path(), {"--role", "local"});
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        pastTheServer = true;
    });
    EXPECT_FALSE(pastTheServer) << "the setup ends at its first fatal failure";
    EXPECT_TRUE(setup.Failed());
    EXPECT_FATAL_FAILURE(ready = setup.Check(), "the server exited with 1");
    EXPECT_FALSE(ready);

    setup.Run([] { throw std::runtime_error("no port left"); });
    EXPECT_FATAL_FAILURE(setup.Check(), "an exception: no port left");

    setup.Run([] {});
    EXPECT_FALSE(setup.Failed());
    EXPECT_TRUE(setup.Check());
}

}  // namespace
}  // namespace museum_test
