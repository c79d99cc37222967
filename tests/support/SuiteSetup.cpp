/*
 * Runs a suite's shared setup once and keeps what went wrong as text, for each test to report
 * through Check. GoogleTest failures are intercepted, from all threads, instead of being reported
 * at once. Run starts from an empty record, so it can be repeated.
 */
#include "tests/support/SuiteSetup.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <exception>

namespace test {

void SuiteSetup::Run(const std::function<void()>& setup) {
    failures.clear();
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter keep(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        try {
            setup();
        } catch (const std::exception& e) {
            failures += std::string("an exception: ") + e.what() + "\n";
        } catch (...) {
            failures += "an exception of an unknown type\n";
        }
    }
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& part = results.GetTestPartResult(i);
        // A skip in the shared setup is no reason to pass its tests either.
        if (part.type() == ::testing::TestPartResult::kSuccess) continue;
        failures += std::string(part.file_name() ? part.file_name() : "?") + ":" + std::to_string(part.line_number()) +
                    ": " + part.message() + "\n";
    }
}

bool SuiteSetup::Check() const {
    if (!Failed()) return true;
    // GTEST_FAIL returns from a void function, so it sits in a lambda and Check can still return
    // false.
    [this] { GTEST_FAIL() << "the suite's shared setup failed:\n" << failures; }();
    return false;
}

}  // namespace test
