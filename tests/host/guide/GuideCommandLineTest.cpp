// The command lines of guide and guide scan: the generated help, and the words and exit status
// of every kind of wrong number. All of them are refused before the app starts or an image is read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

using guide_test::GuideRun;
using guide_test::RunGuide;

// Starts the guide program with good and bad arguments and checks its exit status and its words.
// The tests collect BadLine entries, each a command line with the message it must give, and pass
// them to ExpectRefused, which runs the program once for each entry. Status 2 marks a refusal,
// while help and good numbers end with 0. The last test needs real files and makes them in a
// scratch folder, so that a missing, a non-executable and a misplaced server program can be told
// apart.
struct BadLine {
    std::vector<std::string> args;
    std::string message;  // the whole line on stderr
};

// Uses EXPECT and not ASSERT, so one wrong case does not hide those after it. The arguments are
// printed with every failure, because all cases share the same two checks.
void ExpectRefused(const std::vector<BadLine>& cases) {
    for (const auto& c : cases) {
        GuideRun run = RunGuide(c.args);
        const std::string line = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 2) << line << "\n" << run.output;
        // The added line break pins the end of the message: extra words after it would fail the
        // check. Text in front of it is not looked at.
        EXPECT_NE(run.output.find(c.message + "\n"), std::string::npos) << line << "\n" << run.output;
    }
}

// Option and placeholder are searched as one string, so renaming a placeholder such as DIR in the
// help breaks this test too. The good line below also shows that 0 is allowed for --run-for, that
// 1 is allowed for --step, that an exponent is read, and that an option may be given twice.
TEST(GuideCommandLineTest, HelpListsEveryOptionWithItsValueAndDefault) {
    GuideRun help = RunGuide({"--help"});
    ASSERT_EQ(help.status, 0) << help.output;
    for (const char* option :
         {"--data-dir DIR", "--cache-dir DIR", "--run-for SECONDS", "--real-time", "--step SECONDS",
          "--launch-url URL", "--platform NAME", "--log-file FILE", "--visit FILE", "--demo-dir DIR",
          "--content-dir DIR", "--server-bin FILE", "--server-key-file F", "--screens DIR", "--screen-size WxH",
          "--remote-config URL", "--ca-file FILE", "--quiet", "-h,--help", "guide scan"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;
    for (const char* fallback : {"(default: guide-data)", "(default: 0.016667, 60 frames a second)", "(default: demo)"})
        EXPECT_NE(help.output.find(fallback), std::string::npos) << fallback << "\n" << help.output;
    // Good numbers pass; the help flag does not stop the rest of the line from being checked.
    EXPECT_EQ(RunGuide({"--run-for", "0", "--step", "1", "--run-for", "2.5e1", "--step", "0.001", "-h"}).status, 0);
    // An unknown option wins over --help, even when it comes after it.
    EXPECT_EQ(RunGuide({"--help", "--fly"}).status, 2);
}

TEST(GuideCommandLineTest, BadSecondsAreRefusedWithTheTextGiven) {
    std::vector<BadLine> cases;
    // "5s" and "1.5.2" begin with a good number, so the whole text must be read and not just its
    // start. "1e999" is too large for a double, and "nan" and "inf" are refused although common
    // number parsers accept them.
    for (const char* text : {"-1", "-0.5", "abc", "1e999", "5s", "1.5.2", "nan", "inf"})
        cases.push_back({{"--run-for", text}, std::string("guide: --run-for needs a number of seconds, not \"") + text + "\""});
    // The range leaves out 0 and takes in 1, so "0" and "1.0001" test just outside its two ends.
    for (const char* text : {"0", "-0.01", "1.0001", "abc", "1e999", "0.5x", "nan"})
        cases.push_back({{"--step", text},
                         std::string("guide: --step needs a number of seconds above 0 and at most 1, not \"") + text +
                             "\""});
    // An empty argument is still a value and is quoted as "". An option at the end of the line has
    // no value at all and gets the other message, "needs a value".
    cases.push_back({{"--run-for", ""}, "guide: --run-for needs a number of seconds, not \"\""});
    cases.push_back({{"--quiet", "--run-for"}, "guide: --run-for needs a value"});
    cases.push_back({{"--step"}, "guide: --step needs a value"});
    // Checked as read: the first wrong argument is the one named.
    cases.push_back({{"--step", "2", "--run-for", "x"}, "guide: --step needs a number of seconds above 0 and at most 1, not \"2\""});
    // The unknown option stands first, so it is named and the bad step after it is not.
    cases.push_back({{"--fly", "--step", "2"}, "guide: unknown option \"--fly\" (see --help)"});
    // The word is not split at the "=": the message quotes it whole.
    cases.push_back({{"--quiet=yes"}, "guide: unknown option \"--quiet=yes\" (see --help)"});
    // These fail on their form: one side missing, a third side, another separator or no digits.
    // Sizes of the right form but outside the limits follow below and get a message that names the
    // limits.
    for (const char* text : {"1080", "1080x", "x2340", "abc", "1080x2340x3", "1080*2340", ""})
        cases.push_back({{"--screen-size", text},
                         std::string("guide: --screen-size needs WIDTHxHEIGHT in pixels, not \"") + text + "\""});
    cases.push_back({{"--screen-size", "0x0"},
                     "guide: --screen-size: the screen size 0x0 is out of the limits: each side 16 to 8192 pixels"});
    cases.push_back({{"--screen-size", "100000x100000"},
                     "guide: --screen-size: the screen size 100000x100000 is out of the limits: each side 16 to 8192 "
                     "pixels"});
    // The name is well formed but not one of the three listed, and the message gives the choices.
    cases.push_back({{"--platform", "Linux"}, "guide: --platform must be StandaloneWindows64, Android or iOS, not \"Linux\""});
    ExpectRefused(cases);
}

TEST(GuideCommandLineTest, ScanHelpAndBadNumbers) {
    GuideRun help = RunGuide({"scan", "--help"});
    ASSERT_EQ(help.status, 0) << help.output;
    for (const char* option : {"--inverted", "--fov DEGREES", "--code-width METRES", "IMAGE", "-h,--help"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;

    std::vector<BadLine> cases;
    // Not a number, or none at all: "needs a number"; a number out of range: the range.
    for (const char* text : {"abc", "1e999", "60deg", "nan", ""})
        cases.push_back({{"scan", "--fov", text, "--code-width", "0.1", "a.png"}, "guide scan: --fov needs a number"});
    // Both ends, 0 and 180, lie outside the range. "1e3" is read as 1000, so it counts as a number
    // and gets the range message.
    for (const char* text : {"-10", "0", "180", "1e3"})
        cases.push_back({{"scan", "--fov", text, "--code-width", "0.1", "a.png"},
                         "guide scan: --fov must lie between 0 and 180 degrees"});
    // "-1e999" is below 0, but it overflows a double and so counts as no number, unlike "-1" in
    // the next group.
    for (const char* text : {"abc", "-1e999", "0.1m"})
        cases.push_back({{"scan", "--fov", "60", "--code-width", text, "a.png"}, "guide scan: --code-width needs a number"});
    for (const char* text : {"-1", "0", "100.5"})
        cases.push_back({{"scan", "--fov", "60", "--code-width", text, "a.png"},
                         "guide scan: --code-width must be a width in metres above 0"});
    // Scan says "needs a number" for a missing value as well, where the main command says "needs a
    // value".
    cases.push_back({{"scan", "a.png", "--fov"}, "guide scan: --fov needs a number"});
    cases.push_back({{"scan", "--sharpen", "a.png"}, "guide scan: unknown option \"--sharpen\""});
    // Both numbers are good here, so the missing image is the one thing left to refuse.
    cases.push_back({{"scan", "--fov", "60", "--code-width", "0.1"}, "guide scan: no image given"});
    ExpectRefused(cases);
}

}  // namespace

namespace {

// What the host is to run or read is checked by name before the app starts: the server program,
// and a scenario that is no JSON (named by its line and column).
TEST(GuideCommandLineTest, AServerProgramOrScenarioThatCannotBeUsedIsNamedAtStart) {
    // The test calls chmod on its own file, so that "exists but cannot be executed" does not
    // depend on the mode the file was created with. Mode 0644 has no execute bit for anyone.
    museum_test::ScratchDir dir;
    const auto notExecutable = dir.Write("museum-server", "#!/bin/sh\n");
    ::chmod(notExecutable.c_str(), 0644);
    // This scenario is valid and asks for a local server, so the refusal in its case comes from
    // the folder given as --server-bin.
    const auto visit = dir.Write("servers.json", R"({"format": "museum-guide-visit/1", "name": "s",
        "servers": {"local": true}, "steps": [{"wait": 1}]})");
    // The position in the expected message is counted from this text. The third line is two
    // spaces, "steps" in quotes up to column 9, the colon at 10, a space, "[" at 12 and the stray
    // "}" at 13. Changing the layout of the string moves the column.
    const auto broken = dir.Write("broken.json", "{\"format\": \"museum-guide-visit/1\",\n  \"name\": \"x\",\n  \"steps\": [}\n");
    const std::string data = (dir / "data").string();
    const std::string missing = (dir / "no-such-server").string();
    ExpectRefused({
        {{"--server-bin", missing, "--data-dir", data}, "guide: --server-bin: there is no file " + missing},
        {{"--server-bin", notExecutable.string(), "--data-dir", data},
         "guide: --server-bin: " + notExecutable.string() + " is not executable"},
        {{"--server-bin", dir.path().string(), "--visit", visit.string(), "--data-dir", data},
         "guide: --server-bin: " + dir.path().string() + " is a folder, not a program"},
        {{"--visit", broken.string(), "--data-dir", data},
         "guide: the visit cannot be played: " + broken.string() + ": scenario: not valid JSON at line 3, column 13: "
         "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
    });
    // A started server leaves its port file in data/servers, so a missing folder shows that none
    // of the four runs came that far.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "servers")) << "no server was started";
}

}  // namespace
