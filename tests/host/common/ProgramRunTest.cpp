// Programs run by tests: output and exit code, and a program that hangs stopped at its time-out
// with a failure of the test, never a test that waits for ever.

#include "tests/support/ProgramRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(ProgramRunTest, AProgramOnThePathGivesItsExitCodeAndBothStreams) {
    const test::ProgramRun run = test::RunProgram("sh", {"-c", "echo out; echo err >&2; exit 3"}, 30);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "out\nerr\n");
}

TEST(ProgramRunTest, AProgramPastItsTimeOutIsStoppedAndFailsTheTest) {
    // Static: EXPECT_NONFATAL_FAILURE takes no local variables.
    static test::ProgramRun run;
    EXPECT_NONFATAL_FAILURE(run = test::RunProgram("sh", {"-c", "echo started; exec sleep 600"}, 0.5),
                            "sh did not end within 0.5 s and was stopped");
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
    EXPECT_EQ(run.output, "started\n");

    EXPECT_NONFATAL_FAILURE(run = test::RunProgram("/nonexistent/program", {}, 5),
                            "/nonexistent/program could not be started");
    EXPECT_EQ(run.exitCode, -1);
}

}  // namespace
