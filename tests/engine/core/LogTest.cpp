/*
 * Follows log calls from their arguments to the sinks that receive the finished line. A LogCapture
 * keeps level and text for comparison, and one test adds a stream sink beside it to check
 * filtering and the printed form. The central rule is that a text given alone is printed
 * untouched, while a text followed by values is a format.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/LogCapture.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so Install runs again for each one.
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
};

TEST_F(LogTest, AFormatFillsItsValuesInTheirOrderAtItsLevel) {
    const std::string key = "intro_video";
    const std::string_view url = "http://127.0.0.1:8080/catalog.json";
    eng::Log::Warning("[FCD] Cannot load {} from {}", key, url);
    eng::Log::Info("{} of {} bytes, grade {}, {}", 3, size_t{4096}, 'B', true);
    // Numbered fields pick their values by position, so {1} prints "first" ahead of {0}.
    eng::Log::Error("{1} before {0}", "second", "first");
    eng::Log::Write(eng::LogLevel::Info, "[Content] Deleted {} unfinished bundle download(s)", 2);

    std::vector<eng::LogLine> expected = {
        {eng::LogLevel::Warning, "[FCD] Cannot load intro_video from http://127.0.0.1:8080/catalog.json"},
        {eng::LogLevel::Info, "3 of 4096 bytes, grade B, true"},
        {eng::LogLevel::Error, "first before second"},
        {eng::LogLevel::Info, "[Content] Deleted 2 unfinished bundle download(s)"},
    };
    EXPECT_EQ(log->Lines(), expected);
}

TEST_F(LogTest, ASingleTextIsPrintedAsItStandsBracesAndAll) {
    // A server's answer or a file's text may hold anything; it must never be read as a format.
    const std::string fromServer = R"({"error": "no {0} here", "open": "{"})";
    const char* fromFile = "unbalanced } and {:.3f} and {{doubled}}";
    eng::Log::Error(fromServer);
    eng::Log::Warning(fromFile);
    eng::Log::Info(std::string_view("{}"));
    // Read as a format, this would ask for two values that were never given; with no arguments the
    // braces are plain text.
    eng::Log::Info("{} stays {}");
    eng::Log::Write(eng::LogLevel::Error, "{{literal}}");

    std::vector<std::string> expected = {fromServer, fromFile, "{}", "{} stays {}", "{{literal}}"};
    EXPECT_EQ(log->Texts(), expected);
}

TEST_F(LogTest, BracesInAFormatAreWrittenDoubledAndAValueWithBracesStaysAValue) {
    // The run "{}}}" is read as the field {} followed by a doubled brace, giving "7}".
    eng::Log::Info("[Remote Config] Service config fetched: {{\"bucket\": {}}}", 7);
    // Inserted values are not scanned again, so "{cs}" comes out with its braces.
    eng::Log::Info("[TRANS] adding <b>{}</b>", "{cs}");
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[Remote Config] Service config fetched: {\"bucket\": 7}",
                                                       "[TRANS] adding <b>{cs}</b>"}));
}

TEST_F(LogTest, APathAndADoubleKeepTheFormsTheLogHasAlwaysShown) {
    const std::filesystem::path file = "/tmp/guide data/prefs.json";
    const double seconds = 1.5;
    // A path goes in as its plain string (no quotes); a double that was printed with six decimals
    // asks for them, the shortest form is what `{}` gives.
    eng::Log::Info("[Prefs] {} after {:.6f} s", file.string(), seconds);
    eng::Log::Info("{} s", seconds);
    // std::to_string also prints six decimals and keeps the sign of negative zero, so the second
    // value reads "-0.000000".
    eng::Log::Info("{:.6f} {:.6f}", 0.1f, -0.0);

    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[Prefs] /tmp/guide data/prefs.json after " + std::to_string(seconds) + " s",
                                                       "1.5 s", std::to_string(0.1f) + " " + std::to_string(-0.0)}));
    // Pins the literal form, so the check does not rest on std::to_string alone.
    EXPECT_EQ(log->Texts()[0], "[Prefs] /tmp/guide data/prefs.json after 1.500000 s");
}

TEST_F(LogTest, EverySinkGetsTheFormattedLine) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    auto sink = std::make_shared<eng::StreamLogSink>(stream, eng::LogLevel::Warning);
    eng::Log::AddSink(sink);
    eng::Log::Info("{} is below the minimum", "info");
    eng::Log::Warning("[VISIT] {}: {} steps", "demo", 12);
    // Taken out before the stream is read and closed, so no later line can reach a closed FILE.
    eng::Log::RemoveSink(sink);

    // C requires a reposition or flush between writing to a stream and reading from it; this also
    // goes back to the start.
    std::rewind(stream);
    char buffer[256] = {};
    std::string written(buffer, std::fread(buffer, 1, sizeof buffer - 1, stream));
    std::fclose(stream);
    EXPECT_EQ(written, "[warning] [VISIT] demo: 12 steps\n");
    // The capture holds the Info line that the stream sink dropped, so the minimum level belongs
    // to each sink.
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"info is below the minimum", "[VISIT] demo: 12 steps"}));
}

}  // namespace
