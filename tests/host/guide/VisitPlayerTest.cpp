#include "host/guide/VisitPlayer.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace guidehost;

class VisitPlayerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("UI", [](eng::SceneBuilder& s) {
            auto& canvas = s.Object("Canvas");
            canvas.CreateChild("Intro").SetActive(false);
            canvas.CreateChild("Next");
        });
        engine->Scenes().LoadScene("UI");
        Step();
    }

    std::unique_ptr<VisitPlayer> Play(const std::string& steps, VisitHooks hooks = {},
                                      const std::string& extra = "") {
        std::string error;
        auto scenario = ParseVisitScenario(
            R"({"format": "museum-guide-visit/1", "name": "demo", )" + extra + R"("steps": [)" + steps + "]}", error);
        EXPECT_TRUE(scenario) << error;
        auto player = std::make_unique<VisitPlayer>(*engine, std::move(*scenario), std::move(hooks));
        player->Start();
        return player;
    }

    eng::SceneObject& Find(const std::string& path) {
        auto* o = VisitPlayer::FindObject(*engine, path);
        EXPECT_TRUE(o) << path;
        return *o;
    }
};

TEST_F(VisitPlayerTest, FindsObjectsByScenePath) {
    EXPECT_EQ(VisitPlayer::FindObject(*engine, "UI:Canvas/Next")->Name(), "Next");
    EXPECT_EQ(VisitPlayer::FindObject(*engine, "UI:Canvas")->Name(), "Canvas");
    for (const char* absent : {"UI:Canvas/Gone", "Map:Canvas", "UI:", "Canvas/Next", "UI:Next"})
        EXPECT_EQ(VisitPlayer::FindObject(*engine, absent), nullptr) << absent;
}

TEST_F(VisitPlayerTest, LogLinesAreMatchedInOrderAndTheEndStepEndsTheVisit) {
    auto player = Play(R"({"waitForLog": "[A] one"}, {"waitForLog": "[A] one"}, {"end": "[A] two"}, {"wait": 100})");
    eng::Log::Info("[A] one");
    Step();
    // The second step needs a later line than the one the first step matched.
    Step(5);
    EXPECT_EQ(player->CurrentStep(), 2);
    eng::Log::Info("[A] two");
    eng::Log::Info("[A] one");
    Step();
    EXPECT_EQ(player->CurrentStep(), 3);
    // "[A] two" came before the line the second step took.
    eng::Log::Info("[A] two");
    Step();
    EXPECT_EQ(player->State(), VisitState::Ended);
    EXPECT_TRUE(log->Contains("[VISIT] demo reached its end"));
}

TEST_F(VisitPlayerTest, AWaitingStepFailsAfterItsTimeOutNamingTheStep) {
    auto player = Play(R"({"wait": 0.5}, {"waitForObject": "UI:Canvas/Intro", "timeout": 2})");
    RunFor(2.3);
    EXPECT_EQ(player->State(), VisitState::Running);
    Find("UI:Canvas/Intro").SetActive(true);
    Step();
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();

    auto late = Play(R"({"waitForObject": {"path": "UI:Canvas/Next", "active": false}, "timeout": 1})");
    RunFor(1.1);
    EXPECT_EQ(late->State(), VisitState::Failed);
    EXPECT_EQ(late->FailureText(), "step 1 (wait for UI:Canvas/Next to be inactive or gone): not done within 1.000000 s");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[VISIT] demo did not reach its end: " + late->FailureText()));
}

TEST_F(VisitPlayerTest, TapsWaitForTheirTargetAndGoThroughTheHostsPointer) {
    std::vector<std::string> tapped;
    VisitHooks hooks;
    hooks.tap = [&](eng::SceneObject& o, std::string& error) {
        tapped.push_back(o.Name());
        if (o.Name() == "Next") return true;
        error = "nothing to tap there";
        return false;
    };
    auto player = Play(R"({"tap": "UI:Canvas/Next"}, {"tap": "UI:Canvas/Intro"})", hooks);
    RunFor(1);
    EXPECT_EQ(tapped, std::vector<std::string>{"Next"});
    Find("UI:Canvas/Intro").SetActive(true);
    Step();
    EXPECT_EQ(player->State(), VisitState::Failed);
    EXPECT_EQ(player->FailureText(), "step 2 (tap UI:Canvas/Intro): nothing to tap there");

    auto noPointer = Play(R"({"tap": "UI:Canvas/Next"})");
    Step();
    EXPECT_EQ(noPointer->FailureText(), "step 1 (tap UI:Canvas/Next): this host has no pointer input");
}

TEST_F(VisitPlayerTest, DeviceStateAndServersFollowTheScenario) {
    std::vector<std::string> serverCalls;
    VisitHooks hooks;
    hooks.setServer = [&](const std::string& role, bool up, std::string&) {
        serverCalls.push_back(role + (up ? " up" : " down"));
        return true;
    };
    auto player = Play(R"({"wait": 1}, {"permission": {"name": "cam", "answers": ["granted"]}},
                          {"freeDisk": 42}, {"server": {"role": "cloud", "up": false}})",
                       hooks, R"("freeDiskBytes": 1000, "permissions": {"default": "denied", "cam": ["ask"]},
                               "servers": {"local": true}, )");
    auto& native = engine->System<eng::NativeServices>();
    EXPECT_EQ(serverCalls, std::vector<std::string>{"local up"});
    EXPECT_EQ(native.Disk().FreeBytes("/"), 1000u);
    EXPECT_EQ(native.Permissions().Request("cam"), eng::PermissionAnswer::ShouldAsk);
    EXPECT_EQ(native.Permissions().Request("cam"), eng::PermissionAnswer::Denied);
    RunFor(1.1);
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();
    EXPECT_EQ(native.Permissions().Request("cam"), eng::PermissionAnswer::Granted);
    EXPECT_EQ(native.Disk().FreeBytes("/"), 42u);
    EXPECT_EQ(serverCalls, (std::vector<std::string>{"local up", "cloud down"}));
}

TEST_F(VisitPlayerTest, TheTimeLimitEndsAVisitThatHangs) {
    auto player = Play(R"({"waitForLog": "never", "timeout": 1000})", {}, R"("timeLimit": 2, )");
    RunFor(2.1);
    EXPECT_EQ(player->State(), VisitState::Failed);
    EXPECT_EQ(player->FailureText().rfind("the visit's time limit of 2.000000 s passed at step 1", 0), 0u)
        << player->FailureText();
}

}  // namespace
