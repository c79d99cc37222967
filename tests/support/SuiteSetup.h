#pragma once
// The shared part of a suite (a server, a certificate, files made once in SetUpTestSuite) whose
// failure fails the suite's tests. gtest turns a failure inside SetUpTestSuite into a skip of
// every test of the suite, and ctest counts a skip as a pass; so the setup runs here, what went
// wrong is kept, and each test of the suite fails with it in its SetUp.
//
//     static void SetUpTestSuite() { suite.Run([] { ...; ASSERT_TRUE(server->Start(error)) << error; }); }
//     void SetUp() override { if (!suite.Check()) return; ... }

#include <functional>
#include <string>

namespace test {

class SuiteSetup {
public:
    // Runs `setup`, in which ASSERT_ and EXPECT_ work as in a test, and keeps its failures (and an
    // exception it throws) instead of reporting them.
    void Run(const std::function<void()>& setup);
    // True when the setup went well; else false and a fatal failure of the current test with what
    // the setup reported, so that its body does not run.
    bool Check() const;
    bool Failed() const { return !failures.empty(); }

private:
    std::string failures;
};

}  // namespace test
