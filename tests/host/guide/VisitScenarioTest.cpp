#include "host/guide/VisitScenario.h"

#include <gtest/gtest.h>

namespace {

using namespace guidehost;

std::string Wrap(const std::string& steps, const std::string& extra = "") {
    return R"({"format": "museum-guide-visit/1", "name": "t", )" + extra + R"("steps": [)" + steps + "]}";
}

TEST(VisitScenarioTest, ReadsEveryStepKindAndTheLaunchState) {
    std::string text = Wrap(R"(
        {"wait": 1.5},
        {"waitForLog": "[INIT] ready", "timeout": 5, "note": "splash done"},
        {"waitForObject": "UI:Canvas/Intro"},
        {"waitForObject": {"path": "UI:Canvas/Error", "active": false}},
        {"tap": "UI:Canvas/Intro/Next"},
        {"permission": {"name": "android.permission.CAMERA", "answers": ["denied", "granted"]}},
        {"freeDisk": 1000},
        {"server": {"role": "local", "up": false}},
        {"end": "[SHELL] up"})",
                            R"("launchUrl": "https://example.org/?dev=1", "freeDiskBytes": 5000000000,
                               "permissions": {"default": "denied", "android.permission.CAMERA": "granted"},
                               "servers": {"local": true, "cloud": false}, "timeLimit": 120, )");
    std::string error;
    auto s = ParseVisitScenario(text, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->launchUrl, "https://example.org/?dev=1");
    EXPECT_EQ(s->freeDiskBytes, 5000000000u);
    EXPECT_EQ(s->defaultPermission, eng::PermissionAnswer::Denied);
    EXPECT_EQ(s->permissions.at("android.permission.CAMERA"),
              std::vector<eng::PermissionAnswer>{eng::PermissionAnswer::Granted});
    EXPECT_EQ(s->servers, (std::map<std::string, bool>{{"local", true}, {"cloud", false}}));
    EXPECT_EQ(s->timeLimitSeconds, 120);
    ASSERT_EQ(s->steps.size(), 9u);
    EXPECT_EQ(std::get<WaitStep>(s->steps[0].action).seconds, 1.5);
    EXPECT_EQ(s->steps[1].timeoutSeconds, 5);
    EXPECT_EQ(s->steps[1].note, "splash done");
    EXPECT_EQ(s->steps[0].timeoutSeconds, 30);
    EXPECT_FALSE(std::get<WaitForObjectStep>(s->steps[3].action).active);
    EXPECT_EQ(std::get<PermissionStep>(s->steps[5].action).answers.size(), 2u);
    EXPECT_FALSE(std::get<ServerStep>(s->steps[7].action).up);
    EXPECT_EQ(std::get<EndStep>(s->steps[8].action).text, "[SHELL] up");
    EXPECT_EQ(s->steps[8].index, 9);
    EXPECT_EQ(DescribeStep(s->steps[4]), "step 5 (tap UI:Canvas/Intro/Next)");
}

TEST(VisitScenarioTest, RefusesBadScenariosNamingThePlace) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"not json", "scenario: not valid JSON"},
        {"[]", "scenario: expected a JSON object"},
        {R"({"format": "other", "steps": []})", "format: expected \"museum-guide-visit/1\""},
        {R"({"format": "museum-guide-visit/1"})", "steps: expected a list of steps"},
        {Wrap("", R"("colour": 1, )"), "scenario: unknown key \"colour\""},
        {Wrap(R"({"jump": 1})"), "steps[0]: unknown step \"jump\""},
        {Wrap(R"({"wait": 1, "tap": "UI:A"})"), "steps[0]: one action per step"},
        {Wrap(R"({"timeout": 1})"), "steps[0]: a step needs an action"},
        {Wrap(R"({"wait": -1})"), "steps[0].wait: expected seconds from 0 to 86400"},
        {Wrap(R"({"wait": 1}, {"tap": ""})"), "steps[1].tap: must not be empty"},
        {Wrap(R"({"freeDisk": -5})"), "steps[0].freeDisk: expected a whole number of bytes"},
        {Wrap(R"({"server": {"role": "moon", "up": true}})"), "steps[0].server.role: expected \"local\" or \"cloud\""},
        {Wrap(R"({"permission": {"name": "x", "answers": ["maybe"]}})"),
         "steps[0].permission.answers[0]: expected \"granted\", \"denied\" or \"ask\""},
        {Wrap("", R"("servers": {"local": "yes"}, )"), "servers.local: expected true or false"},
        {Wrap(R"({"waitForLog": ")" + std::string(5000, 'x') + R"("})"), "steps[0].waitForLog: longer than 4096"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseVisitScenario(c.text, error)) << c.text.substr(0, 80);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
    }
}

TEST(VisitScenarioTest, EnforcesTheSizeAndStepLimits) {
    std::string error;
    VisitScenarioLimits limits;
    limits.maxSteps = 2;
    EXPECT_FALSE(ParseVisitScenario(Wrap(R"({"wait": 1}, {"wait": 1}, {"wait": 1})"), error, limits));
    EXPECT_EQ(error, "steps: more than 2 steps");
    limits.maxFileBytes = 10;
    EXPECT_FALSE(ParseVisitScenario(Wrap(""), error, limits));
    EXPECT_EQ(error, "scenario: larger than 10 bytes");
    EXPECT_FALSE(LoadVisitScenario("/nonexistent/visit.json", error));
    EXPECT_EQ(error, "cannot read /nonexistent/visit.json");
}

}  // namespace
