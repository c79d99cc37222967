/*
 * Checks how museum visit scenarios turn from JSON text into typed steps, and how bad text turns
 * into an error that names the offending place. Most tests wrap a few steps with ScenarioText,
 * hand the result to ParseVisitScenario along with an error string, and then read each step's
 * action with std::get. Stored scenario files go through LoadVisitScenario instead, and
 * DescribeStep is checked for the wording it gives a step. The tests share no state and can run in
 * any order, but one of them reads the README and the visit folders of the source tree.
 */
#include "host/guide/VisitScenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host/common/ChildProcess.h"
#include "tests/support/ServerProcess.h"

namespace {

using namespace guidehost;

// The extra text is spliced in directly before "steps", so when it is not empty it must end with a
// comma. The steps come without their outer brackets: ScenarioText("", R"("colour": 1, )") yields
// an object with format, name, colour and an empty steps list.
std::string ScenarioText(const std::string& steps, const std::string& extra = "") {
    return R"({"format": "museum-guide-visit/1", "name": "t", )" + extra + R"("steps": [)" + steps + "]}";
}

TEST(VisitScenarioTest, ReadsEveryStepKindAndTheLaunchState) {
    std::string text = ScenarioText(R"(
        {"wait": 1.5},
        {"waitForLog": "[INIT] ready", "timeout": 5, "note": "splash done"},
        {"waitForObject": "UI:Canvas/Intro"},
        {"waitForObject": {"path": "UI:Canvas/Error", "active": false}},
        {"tap": "UI:Canvas/Intro/Next"},
        {"permission": {"name": "android.permission.CAMERA", "answers": ["denied", "granted"]}},
        {"freeDisk": 1000},
        {"server": {"role": "local", "up": false}},
        {"end": "[SHELL] up"},
        {"press": {"path": "UI:Canvas/App/CaptureButton", "seconds": 1.25}})",
                            R"("launchUrl": "https://example.org/?dev=1", "freeDiskBytes": 5000000000,
                               "permissions": {"default": "denied", "android.permission.CAMERA": "granted"},
                               "servers": {"local": true, "cloud": false}, "timeLimit": 120, )");
    std::string error;
    auto s = ParseVisitScenario(text, error);
    // The assertion stops the test here, because the lines below dereference s, which holds
    // nothing after a failed parse.
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->launchUrl, "https://example.org/?dev=1");
    // The number is above 4294967295, the largest 32-bit unsigned value, so a narrowing anywhere
    // between the JSON and the field would show up here.
    EXPECT_EQ(s->freeDiskBytes, 5000000000u);
    // The "default" key inside "permissions" sets defaultPermission, while a key that is a
    // permission's name goes into the permissions map.
    EXPECT_EQ(s->defaultPermission, eng::PermissionAnswer::Denied);
    // A bare string is read as a list with one answer. The permission step further down uses the
    // other form, an array of two.
    EXPECT_EQ(s->permissions.at("android.permission.CAMERA"),
              std::vector<eng::PermissionAnswer>{eng::PermissionAnswer::Granted});
    EXPECT_EQ(s->servers, (std::map<std::string, bool>{{"local", true}, {"cloud", false}}));
    EXPECT_EQ(s->timeLimitSeconds, 120);
    // The size has to be asserted first, since the checks below index up to steps[9] and
    // operator[] does not check its range.
    ASSERT_EQ(s->steps.size(), 10u);
    // std::get throws when the action holds another type, so these lines check the kind of the
    // step as well as its value. 1.5 and 1.25 are exact in binary, which makes comparing them with
    // EXPECT_EQ sound.
    EXPECT_EQ(std::get<WaitStep>(s->steps[0].action).seconds, 1.5);
    EXPECT_EQ(s->steps[1].timeoutSeconds, 5);
    EXPECT_EQ(s->steps[1].note, "splash done");
    // The first step gives no "timeout", so this is the default of 30 seconds; the second step
    // overrides it with 5.
    EXPECT_EQ(s->steps[0].timeoutSeconds, 30);
    EXPECT_FALSE(std::get<WaitForObjectStep>(s->steps[3].action).active);
    EXPECT_EQ(std::get<PermissionStep>(s->steps[5].action).answers.size(), 2u);
    EXPECT_FALSE(std::get<ServerStep>(s->steps[7].action).up);
    EXPECT_EQ(std::get<EndStep>(s->steps[8].action).text, "[SHELL] up");
    // A step's index counts from 1, so steps[8] has index 9, and DescribeStep prints that number.
    // Parse errors count from 0 instead, as in "steps[0]".
    EXPECT_EQ(s->steps[8].index, 9);
    EXPECT_EQ(DescribeStep(s->steps[4]), "step 5 (tap UI:Canvas/Intro/Next)");
    EXPECT_EQ(std::get<PressStep>(s->steps[9].action).seconds, 1.25);
    EXPECT_EQ(DescribeStep(s->steps[9]), "step 10 (press UI:Canvas/App/CaptureButton for 1.25 s)");
}

// Faults appear in two places with the same shape, a map from server role to a list: once as
// launch state and once as the action of a step.
TEST(VisitScenarioTest, ReadsFaultsAtLaunchAndInSteps) {
    std::string error;
    auto s = ParseVisitScenario(
        ScenarioText(R"({"faults": {"cloud": [{"path": "/client_api/*", "truncate": 100, "times": 2}], "local": []}})",
             R"("faults": {"local": [{"method": "HEAD", "path": "/StandaloneWindows64/catalog_muzeum.json",
                                      "status": 404, "body": "{}", "delay": 0.5}, {"path": "/*", "drop": true}]}, )"),
        error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->faults.at("local").size(), 2u);
    const ServerFault& head = s->faults.at("local")[0];
    EXPECT_EQ(head.method, "HEAD");
    EXPECT_EQ(head.status, 404);
    EXPECT_EQ(head.body, "{}");
    EXPECT_EQ(head.delaySeconds, 0.5);
    // No "times" was given, and -1 marks that. A scenario cannot produce it by itself, because the
    // parser accepts 1 to 1000000.
    EXPECT_EQ(head.times, -1);
    EXPECT_TRUE(s->faults.at("local")[1].drop);
    const auto& step = std::get<FaultsStep>(s->steps[0].action);
    EXPECT_EQ(step.faults.at("cloud")[0].truncateBytes, 100u);
    EXPECT_EQ(step.faults.at("cloud")[0].times, 2);
    // An empty list stays in the map as an entry, and at() would throw if it had been dropped. The
    // entry carries meaning: DescribeStep reports it as the local server clearing its faults.
    EXPECT_TRUE(step.faults.at("local").empty());
    EXPECT_EQ(DescribeStep(s->steps[0]), "step 1 (the cloud server takes 1 fault(s), the local server clears its faults)");
    // The launch state names just "local", and "cloud" occurs in the step alone, so FaultRoles has
    // to gather roles from both places.
    EXPECT_EQ(FaultRoles(*s), (std::set<std::string>{"cloud", "local"}));
}

TEST(VisitScenarioTest, TheDocumentedExampleAndEveryStoredScenarioRead) {
    namespace fs = std::filesystem;
    const fs::path source = museum_test::SourceDir();
    std::string readme = hostcommon::ReadTextFile(source / "demo" / "visits" / "README.md");
    size_t start = readme.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    // Skips the opening fence itself: three backticks, four letters and the line break make 8
    // characters. The text up to the next fence is then the JSON.
    start += 8;
    std::string error;
    auto example = ParseVisitScenario(readme.substr(start, readme.find("```", start) - start), error);
    EXPECT_TRUE(example) << "the README's example: " << error;
    // A broken example is reported without ending the test, so the stored scenarios below are
    // still read.
    if (example) {
        EXPECT_FALSE(example->faults.empty());
    }
    int files = 0;
    // The iterator does not descend into subfolders, and it throws if one of the two folders does
    // not exist.
    for (const fs::path& folder : {source / "demo" / "visits", source / "tests" / "host" / "guide" / "visits"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".json") continue;
            ++files;
            EXPECT_TRUE(LoadVisitScenario(entry.path().string(), error)) << error;
        }
    }
    // Without this count the test would pass when neither folder holds a .json file.
    EXPECT_GT(files, 0);
}

TEST(VisitScenarioTest, RefusesBadScenariosNamingThePlace) {
    // The error is just the beginning of the expected message, so a case can leave out wording
    // that follows, such as the JSON parser's own explanation after the column.
    struct Case {
        std::string text;
        std::string error;
    };
    // Each text is wrong in one way, and the expected error begins with the path to that place,
    // with list positions counted from 0. The nesting case adds up as follows: the outer object is
    // level 1, the steps list level 2, and 15 more brackets reach level 17, one past the limit of
    // 16. "not json" starts like null and fails at its second character, hence column 2.
    const Case cases[] = {
        {"not json", "scenario: not valid JSON at line 1, column 2: "},
        // Where the parser stopped: after the string that follows a missing comma, on the third line.
        {"{\"format\": \"museum-guide-visit/1\",\n  \"name\": \"x\"\n  \"steps\": []}",
         "scenario: not valid JSON at line 3, column 9: "},
        {ScenarioText(std::string(15, '[') + std::string(15, ']')), "scenario: nested deeper than 16 levels"},
        {"[]", "scenario: expected a JSON object"},
        {R"({"format": "other", "steps": []})", "format: expected \"museum-guide-visit/1\""},
        {R"({"format": "museum-guide-visit/1"})", "steps: expected a list of steps"},
        {ScenarioText("", R"("colour": 1, )"), "scenario: unknown key \"colour\""},
        {ScenarioText(R"({"jump": 1})"), "steps[0]: unknown step \"jump\""},
        {ScenarioText(R"({"wait": 1, "tap": "UI:A"})"), "steps[0]: one action per step"},
        {ScenarioText(R"({"timeout": 1})"), "steps[0]: a step needs an action"},
        {ScenarioText(R"({"wait": -1})"), "steps[0].wait: expected seconds from 0 to 86400"},
        {ScenarioText(R"({"wait": 1}, {"tap": ""})"), "steps[1].tap: must not be empty"},
        {ScenarioText(R"({"press": "UI:A"})"), "steps[0].press: expected {\"path\": ..., \"seconds\": ...}"},
        {ScenarioText(R"({"press": {"path": "UI:A"}})"), "steps[0].press.seconds: expected a number of seconds"},
        {ScenarioText(R"({"press": {"path": "UI:A", "seconds": 1, "force": 2}})"), "steps[0].press: unknown key \"force\""},
        {ScenarioText(R"({"freeDisk": -5})"), "steps[0].freeDisk: expected a whole number of bytes"},
        {ScenarioText(R"({"server": {"role": "moon", "up": true}})"), "steps[0].server.role: expected \"local\" or \"cloud\""},
        {ScenarioText(R"({"permission": {"name": "x", "answers": ["maybe"]}})"),
         "steps[0].permission.answers[0]: expected \"granted\", \"denied\" or \"ask\""},
        {ScenarioText("", R"("servers": {"local": "yes"}, )"), "servers.local: expected true or false"},
        {ScenarioText(R"({"waitForLog": ")" + std::string(5000, 'x') + R"("})"), "steps[0].waitForLog: longer than 4096"},
        {ScenarioText("", R"("faults": {"moon": []}, )"), "faults: unknown key \"moon\""},
        {ScenarioText("", R"("faults": {}, )"), "faults: expected {\"local\": [faults], \"cloud\": [faults]}"},
        {ScenarioText("", R"("faults": {"local": {"path": "/a"}}, )"), "faults.local: expected a list of at most 256 faults"},
        {ScenarioText("", R"("faults": {"local": [{"path": "/a"}]}, )"),
         "faults.local[0]: a fault must do something: delay, drop, status, body or truncate"},
        {ScenarioText("", R"("faults": {"local": [{"path": "a", "drop": true}]}, )"), "faults.local[0].path: must start with \"/\""},
        {ScenarioText("", R"("faults": {"local": [{"path": "/_test/hooks", "drop": true}]}, )"),
         "faults.local[0].path: the server's control paths under /_test/ take no faults"},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "status": 99}]}, )"),
         "faults.cloud[0].status: expected a whole number from 100 to 599"},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "delay": 121}]}, )"),
         "faults.cloud[0].delay: expected seconds from 0 to 120"},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "truncate": -1}]}, )"),
         "faults.cloud[0].truncate: expected a whole number of bytes"},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "drop": true, "times": 0}]}, )"),
         "faults.cloud[0].times: expected a whole number from 1 to 1000000"},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "drop": true, "method": "get"}]}, )"),
         "faults.cloud[0].method: expected a method name such as \"GET\""},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "drop": "yes"}]}, )"), "faults.cloud[0].drop: expected true or false"},
        {ScenarioText("", R"("faults": {"cloud": [{"path": "/a", "slow": 1}]}, )"), "faults.cloud[0]: unknown key \"slow\""},
        {ScenarioText(R"({"faults": {"local": [{"path": "/a", "status": 500}, 7]}})"), "steps[0].faults.local[1]: expected a fault object"},
        {ScenarioText(R"({"waitForObject": {"path": "UI:A", "active": false, "shown": false}})"),
         "steps[0].waitForObject: \"shown\" asks about an active object"},
        {ScenarioText(R"({"waitForObject": {"path": "UI:A", "shown": 1}})"), "steps[0].waitForObject.shown: expected true or false"},
        {ScenarioText(R"({"snapshot": "../settings"})"), "steps[0].snapshot: a snapshot's name is 1 to 64 letters"},
        {ScenarioText(R"({"snapshot": ".hidden"})"), "steps[0].snapshot: a snapshot's name is 1 to 64 letters"},
        {ScenarioText(R"({"snapshot": ")" + std::string(65, 'a') + R"("})"), "steps[0].snapshot: a snapshot's name is 1 to 64"},
        {ScenarioText(R"({"snapshot": ""})"), "steps[0].snapshot: must not be empty"},
        {ScenarioText(R"({"snapshot": 3})"), "steps[0].snapshot: expected"},
        {ScenarioText(R"({"location": "49.6, 200"})"), "steps[0].location: "},
        {ScenarioText(R"({"location": "49,6; 15,5"})"), "steps[0].location: "},
        {ScenarioText(R"({"location": {}})"), "steps[0].location: give \"at\", \"enabled\" or both"},
        {ScenarioText(R"({"location": {"at": "1, 2", "speed": 3}})"), "steps[0].location: unknown key \"speed\""},
        {ScenarioText(R"({"drag": {"from": [1, 2], "to": [3]}})"), "steps[0].drag.to: expected [x, y] in pixels"},
        {ScenarioText(R"({"drag": {"from": [-1, 2], "to": [3, 4]}})"), "steps[0].drag.from[0]: expected pixels from 0 to 16384"},
        {ScenarioText(R"({"drag": {"from": [1, 2], "to": [3, 4], "seconds": 0}})"),
         "steps[0].drag.seconds: a gesture takes more than 0 and at most 60 seconds"},
        {ScenarioText(R"({"pinch": {"at": [1, 2], "from": 100}})"), "steps[0].pinch.to: expected a number of pixels"},
        {ScenarioText(R"({"type": {"path": "UI:A"}})"), "steps[0].type.text: expected"},
        {ScenarioText(R"({"type": {"path": "UI:A", "text": "x", "submit": "yes"}})"), "steps[0].type.submit: expected true or false"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps the message of one case from satisfying the next.
        std::string error;
        // The cut to 80 characters keeps the case with 5000 letters from flooding the test output.
        EXPECT_FALSE(ParseVisitScenario(c.text, error)) << c.text.substr(0, 80);
        // With a start position of 0, rfind can match at the very beginning or not at all, so this
        // is a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
    }
}

TEST(VisitScenarioTest, ReadsTheMapSteps) {
    std::string error;
    auto s = ParseVisitScenario(ScenarioText(R"(
        {"location": "49.6194, 15.5583"},
        {"location": {"enabled": false}},
        {"drag": {"from": [500, 1200], "to": [700, 1000], "seconds": 0.8}},
        {"pinch": {"at": [540, 1170], "from": 200, "to": 300}},
        {"type": {"path": "UI:Canvas/Search", "text": "radnce"}})"),
                                error);
    ASSERT_TRUE(s) << error;
    // The short form, plain text, fills the position exactly as written, including the space after
    // the comma.
    EXPECT_EQ(std::get<LocationStep>(s->steps[0].action).at, "49.6194, 15.5583");
    EXPECT_FALSE(std::get<LocationStep>(s->steps[0].action).enabled);
    EXPECT_EQ(std::get<LocationStep>(s->steps[1].action).enabled, false);
    EXPECT_EQ(std::get<DragStep>(s->steps[2].action).to.x, 700);
    // The pinch gives no "seconds", so this is the default of 0.5, which also shows in the
    // description below.
    EXPECT_EQ(std::get<PinchStep>(s->steps[3].action).seconds, 0.5);
    // Submitting is the default when "submit" is not given, and the description then ends with
    // "and submit".
    EXPECT_TRUE(std::get<TypeStep>(s->steps[4].action).submit);
    EXPECT_EQ(DescribeStep(s->steps[0]), "step 1 (the visitor is at 49.6194, 15.5583)");
    EXPECT_EQ(DescribeStep(s->steps[3]), "step 4 (pinch at (540, 1170) from 200 to 300 px in 0.5 s)");
    EXPECT_EQ(DescribeStep(s->steps[4]), "step 5 (type \"radnce\" into UI:Canvas/Search and submit)");
}

TEST(VisitScenarioTest, ASnapshotStepNamesItsPicture) {
    std::string error;
    // The name mixes letters, a hyphen, an underscore, a digit and a dot in the middle. A leading
    // dot, as in ".hidden", is among the refused names above.
    auto scenario = ParseVisitScenario(ScenarioText(R"({"snapshot": "shell-settings_2.en"})"), error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->steps.size(), 1u);
    // get_if returns a null pointer for another kind of step where std::get would throw, so the
    // assertion must come before the pointer is used.
    auto* step = std::get_if<SnapshotStep>(&scenario->steps[0].action);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->name, "shell-settings_2.en");
    EXPECT_EQ(DescribeStep(scenario->steps[0]), "step 1 (snapshot shell-settings_2.en)");
}

TEST(VisitScenarioTest, EnforcesTheSizeAndStepLimits) {
    std::string error;
    VisitScenarioLimits limits;
    // Three steps against a limit of two: the message quotes the limit that was passed in, not a
    // built-in number.
    limits.maxSteps = 2;
    EXPECT_FALSE(ParseVisitScenario(ScenarioText(R"({"wait": 1}, {"wait": 1}, {"wait": 1})"), error, limits));
    EXPECT_EQ(error, "steps: more than 2 steps");
    // The step limit of 2 is still set, but this text has no steps, so the size is what gets it
    // refused. The format entry alone is longer than 10 bytes.
    limits.maxFileBytes = 10;
    EXPECT_FALSE(ParseVisitScenario(ScenarioText(""), error, limits));
    EXPECT_EQ(error, "scenario: larger than 10 bytes");
    // The string still holds the size message at this point, so the exact comparison also proves
    // that a new error replaces the old one.
    EXPECT_FALSE(LoadVisitScenario("/nonexistent/visit.json", error));
    EXPECT_EQ(error, "cannot read /nonexistent/visit.json");
}

}  // namespace
