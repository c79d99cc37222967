/*
 * Plays short scripted visits against a small scene and checks how far each one gets. A script is
 * parsed, its launch state is applied by Start, and from then on the engine's frames drive the
 * steps in order; a step that waits holds back those behind it. The tests steer from outside by
 * changing objects, writing log lines or letting virtual time pass, then read the state, the step
 * number and the failure text. Step numbers count from 1. Taps, presses and servers reach the host
 * through hooks, which the tests replace with recorders.
 */
#include "host/guide/VisitPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/kit/ui/Page.h"
#include "app/scenes/SceneKit.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/GeoServices.h"
#include "engine/native/NativeServices.h"
#include "engine/ui/TouchInput.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace guidehost;

class VisitPlayerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // Three targets for the steps: Intro exists but is inactive, Next is active and has no
        // page, and Error has a page that is not yet shown. The scene needs a frame before a visit
        // can look for them.
        engine->Scenes().Define("UI", [](eng::SceneBuilder& s) {
            auto& canvas = s.Object("Canvas");
            canvas.CreateChild("Intro").SetActive(false);
            canvas.CreateChild("Next");
            SceneKit::AddPage(canvas, "Error", false);
        });
        engine->Scenes().LoadScene("UI");
        Step();
    }

    // Wraps the steps in a complete scenario and starts it. The extra text is pasted in before the
    // steps as raw JSON, so it must end with a comma. The launch state is already applied when
    // this returns, before a frame has run, and some tests check just that.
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

    // Finds inactive objects too, which the tests rely on to switch Intro on.
    eng::SceneObject& Find(const std::string& path) {
        auto* o = VisitPlayer::FindObject(*engine, path);
        EXPECT_TRUE(o) << path;
        return *o;
    }
};

TEST_F(VisitPlayerTest, FindsObjectsByScenePath) {
    // A path is the scene's name, a colon, then the names from a root object downwards.
    EXPECT_EQ(VisitPlayer::FindObject(*engine, "UI:Canvas/Next")->Name(), "Next");
    EXPECT_EQ(VisitPlayer::FindObject(*engine, "UI:Canvas")->Name(), "Canvas");
    // In turn: a child that does not exist, a scene that is not loaded, no object named, no scene
    // named, and a child given as if it were a root. Each gives null rather than a near match.
    for (const char* absent : {"UI:Canvas/Gone", "Map:Canvas", "UI:", "Canvas/Next", "UI:Next"})
        EXPECT_EQ(VisitPlayer::FindObject(*engine, absent), nullptr) << absent;
}

TEST_F(VisitPlayerTest, LogLinesAreMatchedInOrderAndTheEndStepEndsTheVisit) {
    // The long wait after the end step shows that the visit ends there and does not go on to the
    // steps behind it.
    auto player = Play(R"({"waitForLog": "[A] one"}, {"waitForLog": "[A] one"}, {"end": "[A] two"}, {"wait": 100})");
    eng::Log::Info("[A] one");
    Step();
    // The second step needs a later line than the one the first step matched.
    Step(5);
    EXPECT_EQ(player->CurrentStep(), 2);
    // Two and one are written in the same frame, in the wrong order for the script. The second
    // step takes "[A] one", and the search for the end goes on from that line, so the "[A] two"
    // before it is passed over and a new one is needed.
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
    // The time-out runs from the start of its own step: the wait ends at 0.5 s, so the limit falls
    // near 2.5 s and the visit still runs at 2.3 s. Counted from the start of the visit, it would
    // have failed at 2 s.
    auto player = Play(R"({"wait": 0.5}, {"waitForObject": "UI:Canvas/Intro", "timeout": 2})");
    RunFor(2.3);
    EXPECT_EQ(player->State(), VisitState::Running);
    Find("UI:Canvas/Intro").SetActive(true);
    Step();
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();

    // Next stays active throughout, so this condition cannot come true and the step runs into its
    // limit.
    auto late = Play(R"({"waitForObject": {"path": "UI:Canvas/Next", "active": false}, "timeout": 1})");
    RunFor(1.1);
    EXPECT_EQ(late->State(), VisitState::Failed);
    EXPECT_EQ(late->FailureText(), "step 1 (wait for UI:Canvas/Next to be inactive or gone): not done within 1.000000 s");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[VISIT] demo did not reach its end: " + late->FailureText()));
}

TEST_F(VisitPlayerTest, TapsWaitForTheirTargetAndGoThroughTheHostsPointer) {
    std::vector<std::string> tapped;
    VisitHooks hooks;
    // Stands in for the host's pointer: it accepts Next and turns down anything else with a
    // reason, which must come back word for word in the failure text.
    hooks.tap = [&](eng::SceneObject& o, std::string& error) {
        tapped.push_back(o.Name());
        if (o.Name() == "Next") return true;
        error = "nothing to tap there";
        return false;
    };
    auto player = Play(R"({"tap": "UI:Canvas/Next"}, {"tap": "UI:Canvas/Intro"})", hooks);
    RunFor(1);
    // After a second Intro has not been tapped: the step waits for the target to be active before
    // it calls the hook, so a refusal does not come too early.
    EXPECT_EQ(tapped, std::vector<std::string>{"Next"});
    Find("UI:Canvas/Intro").SetActive(true);
    Step();
    EXPECT_EQ(player->State(), VisitState::Failed);
    EXPECT_EQ(player->FailureText(), "step 2 (tap UI:Canvas/Intro): nothing to tap there");

    // With no hook set the step fails on the first frame instead of waiting for a pointer that
    // cannot come.
    auto noPointer = Play(R"({"tap": "UI:Canvas/Next"})");
    Step();
    EXPECT_EQ(noPointer->FailureText(), "step 1 (tap UI:Canvas/Next): this host has no pointer input");
}

TEST_F(VisitPlayerTest, APressHoldsThePointerDownForItsSecondsOfVirtualTime) {
    std::vector<std::pair<bool, double>> presses;  // down or up, at which virtual time
    VisitHooks hooks;
    hooks.press = [&](eng::SceneObject&, bool down, std::string&) {
        // Unscaled time is the clock the length of the press is measured on below.
        presses.emplace_back(down, engine->GetTime().unscaledTime);
        return true;
    };
    auto player = Play(R"({"press": {"path": "UI:Canvas/Intro", "seconds": 1.5}}, {"wait": 10})", hooks);
    RunFor(1);
    EXPECT_TRUE(presses.empty()) << "the target is not active yet";
    Find("UI:Canvas/Intro").SetActive(true);
    // Three seconds cover the press of 1.5 s but not the wait of 10 s after it, so the visit must
    // be found standing at step 2.
    RunFor(3);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_TRUE(presses[0].first);
    EXPECT_FALSE(presses[1].first);
    // Down and up can only happen on frames, so the length may be off by a frame at either end.
    EXPECT_NEAR(presses[1].second - presses[0].second, 1.5, 2 * kStep);
    EXPECT_EQ(player->CurrentStep(), 2) << "on to the wait";

    auto noPointer = Play(R"({"press": {"path": "UI:Canvas/Next", "seconds": 1}})");
    Step();
    EXPECT_EQ(noPointer->FailureText(), "step 1 (press UI:Canvas/Next for 1 s): this host has no pointer input");
}

TEST_F(VisitPlayerTest, LocationStepsMoveTheScriptedVisitor) {
    auto* location = eng::GeoServices::Get().Scripted();
    ASSERT_TRUE(location);
    int updates = 0;
    // Counts announcements. The first position gives one; switching off gives none; the position
    // set while off is stored silently; switching on again announces it, which makes two.
    location->LocationUpdated.Add([&](const eng::LatLon&) { ++updates; });
    auto player = Play(R"({"location": "49.6194, 15.5583"}, {"location": {"enabled": false}},
                          {"location": {"at": "49.62, 15.56"}}, {"location": {"enabled": true}})");
    // One frame is enough for all four steps, because none of them has to wait.
    Step();
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();
    ASSERT_TRUE(location->CurrentLocation());
    EXPECT_DOUBLE_EQ(location->CurrentLocation()->latitude, 49.62);
    EXPECT_TRUE(location->IsLocationServiceEnabled());
    EXPECT_EQ(updates, 2) << "the first fix, then the fix kept while off, announced when on again";
}

TEST_F(VisitPlayerTest, GesturesMoveFingersOverTheirSecondsAndLiftThem) {
    auto& touch = eng::TouchInput::Get();
    std::vector<std::vector<eng::Touch>> frames;
    auto player = Play(R"({"drag": {"from": [100, 200], "to": [300, 200], "seconds": 0.5}},
                          {"pinch": {"at": [500, 500], "from": 100, "to": 300, "seconds": 0.25}})");
    // The touches are recorded after each frame, as the app would see them. The bound of 120
    // frames keeps a gesture that never finishes from hanging the test.
    for (int i = 0; i < 120 && player->State() == VisitState::Running; ++i) {
        Step();
        frames.push_back(touch.Touches());
    }
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();
    // Lifted fingers are still listed in the frame that reports them as ended, so one more frame
    // is needed before the count is zero.
    Step();
    EXPECT_EQ(touch.TouchCount(), 0) << "every finger is lifted";
    // The drag: one finger from 100 to 300, ending at rest before it lifts.
    size_t first = 0;
    while (first < frames.size() && frames[first].empty()) ++first;
    ASSERT_LT(first, frames.size());
    ASSERT_EQ(frames[first].size(), 1u);
    // The first frame with a finger must report it as newly down at the starting point, not
    // already moved.
    EXPECT_EQ(frames[first][0].phase, eng::TouchPhase::Began);
    EXPECT_FLOAT_EQ(frames[first][0].position.x, 100);
    float widest = 0;
    bool endedAt300 = false;
    for (const auto& f : frames) {
        // The drag's finger is seen lifted before the pinch's fingers come down.
        if (f.size() == 1 && f[0].phase == eng::TouchPhase::Ended) endedAt300 = f[0].position.x == 300;
        // The distance between the two fingers grows from 100 to 300, so its greatest value over
        // the frames is the final spread.
        if (f.size() == 2) widest = std::max(widest, f[1].position.x - f[0].position.x);
    }
    EXPECT_TRUE(endedAt300);
    EXPECT_FLOAT_EQ(widest, 300) << "the pinch spreads the fingers to 300 px";
}

TEST_F(VisitPlayerTest, DeviceStateAndServersFollowTheScenario) {
    std::vector<std::string> serverCalls;
    VisitHooks hooks;
    hooks.setServer = [&](const std::string& role, bool up, std::string&) {
        serverCalls.push_back(role + (up ? " up" : " down"));
        return true;
    };
    // The extra text sets the launch state and the steps change it after a second, so the same
    // values are read twice, once before a frame has run and once after the visit.
    auto player = Play(R"({"wait": 1}, {"permission": {"name": "cam", "answers": ["granted"]}},
                          {"freeDisk": 42}, {"server": {"role": "cloud", "up": false}})",
                       hooks, R"("freeDiskBytes": 1000, "permissions": {"default": "denied", "cam": ["ask"]},
                               "servers": {"local": true}, )");
    auto& native = engine->System<eng::NativeServices>();
    EXPECT_EQ(serverCalls, std::vector<std::string>{"local up"});
    EXPECT_EQ(native.Disk().FreeBytes("/"), 1000u);
    // A list of answers is used up one by one: the first request gets "ask", and the second finds
    // the list empty and falls back to the default "denied".
    EXPECT_EQ(native.Permissions().Request("cam"), eng::PermissionAnswer::ShouldAsk);
    EXPECT_EQ(native.Permissions().Request("cam"), eng::PermissionAnswer::Denied);
    RunFor(1.1);
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();
    // The permission step gives a new list, so the fallback met above no longer applies to this
    // request.
    EXPECT_EQ(native.Permissions().Request("cam"), eng::PermissionAnswer::Granted);
    EXPECT_EQ(native.Disk().FreeBytes("/"), 42u);
    EXPECT_EQ(serverCalls, (std::vector<std::string>{"local up", "cloud down"}));
}

TEST_F(VisitPlayerTest, FaultsAreSetBeforeTheServersStartAndStepsReplaceThem) {
    std::vector<std::string> calls;
    VisitHooks hooks;
    hooks.setServer = [&](const std::string& role, bool up, std::string&) {
        calls.push_back(role + (up ? " up" : " down"));
        return true;
    };
    // Writes the role and the paths into the same list as the server calls, so the order between
    // the two hooks can be checked.
    hooks.setFaults = [&](const std::string& role, const std::vector<ServerFault>& faults, std::string&) {
        std::string paths;
        for (const auto& f : faults) paths += " " + f.path;
        calls.push_back(role + " faults:" + paths);
        return true;
    };
    // The cloud's faults come only in a step, yet it must start with the hooks on.
    auto player = Play(R"({"wait": 1}, {"faults": {"cloud": [{"path": "/b", "drop": true}], "local": []}})", hooks,
                       R"("servers": {"local": true, "cloud": true},
                          "faults": {"local": [{"path": "/a", "status": 500}, {"path": "/c*", "delay": 2}]}, )");
    // Faults go first for both roles, since a server already up could answer a request before its
    // faults were in place. The cloud gets an empty list at launch because a later step names it.
    EXPECT_EQ(calls, (std::vector<std::string>{"cloud faults:", "local faults: /a /c*", "cloud up", "local up"}));
    RunFor(1.1);
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();
    // Guards the two reads by index below.
    EXPECT_EQ(calls.size(), 6u);
    // A step's list takes the place of the old one: the cloud now has /b, and the empty list
    // clears both local paths.
    EXPECT_EQ(calls[4], "cloud faults: /b");
    EXPECT_EQ(calls[5], "local faults:");

    VisitHooks failing;
    failing.setFaults = [](const std::string&, const std::vector<ServerFault>&, std::string& error) {
        error = "the server said no";
        return false;
    };
    // The faults stand only in a step, yet the visit fails without a frame being run: the launch
    // already calls the hook with an empty list for that role, and its refusal is reported as a
    // fault of the launch state.
    auto refused = Play(R"({"faults": {"local": [{"path": "/a", "drop": true}]}})", failing);
    EXPECT_EQ(refused->State(), VisitState::Failed);
    EXPECT_EQ(refused->FailureText(), "the launch state: the faults of the local server cannot be set: the server said no");

    auto noControl = Play(R"({"wait": 1})", {}, R"("faults": {"cloud": [{"path": "/a", "drop": true}]}, )");
    EXPECT_EQ(noControl->FailureText(),
              "the launch state: the faults of the cloud server cannot be set: this host has no server control");
}

TEST_F(VisitPlayerTest, AShownStepWaitsForThePageAndRefusesAnObjectWithoutOne) {
    auto player = Play(R"({"waitForObject": {"path": "UI:Canvas/Error", "shown": true}, "timeout": 5},
                          {"waitForObject": {"path": "UI:Canvas/Error", "shown": false}})");
    // The object is active all along, so a step that looked only at that would have passed. It
    // asks for the page to be shown and still waits after a second, well within its limit of five.
    RunFor(1);
    EXPECT_EQ(player->CurrentStep(), 1);
    auto* page = Find("UI:Canvas/Error").GetComponent<Kit::UI::Page>();
    ASSERT_TRUE(page);
    // The second step must not take the page as hidden until it has faded out again, which is why
    // each fade gets a second to finish.
    page->FadeTo(true);
    RunFor(1);
    EXPECT_EQ(player->CurrentStep(), 2);
    page->FadeTo(false);
    RunFor(1);
    EXPECT_EQ(player->State(), VisitState::Ended) << player->FailureText();

    // Waiting could not help an object that has no page, so this fails on the first frame rather
    // than at a time-out.
    auto noPage = Play(R"({"waitForObject": {"path": "UI:Canvas/Next", "shown": true}})");
    Step();
    EXPECT_EQ(noPage->FailureText(), "step 1 (wait for UI:Canvas/Next to show its page): the object has no page");
}

TEST_F(VisitPlayerTest, TheTimeLimitEndsAVisitThatHangs) {
    // The step's own limit of 1000 s is far away, so only the limit of the whole visit can end
    // this one.
    auto player = Play(R"({"waitForLog": "never", "timeout": 1000})", {}, R"("timeLimit": 2, )");
    RunFor(2.1);
    EXPECT_EQ(player->State(), VisitState::Failed);
    // A search that may match only at position 0 tests the beginning of the text; what follows the
    // step number is left open.
    EXPECT_EQ(player->FailureText().rfind("the visit's time limit of 2.000000 s passed at step 1", 0), 0u)
        << player->FailureText();
}

// Lines the app writes after the frame's check, in the frame it quits in: the steps that wait for
// a line take them, up to the end step; any other step stops the count.
TEST_F(VisitPlayerTest, TheLastFramesLinesCountForTheLogStepsUpToTheEnd) {
    struct Case {
        const char* steps;
        VisitState state;
        int step;  // the step the visit stands at afterwards
    };
    // In the first row the end step takes b and the visit stays at step 2. In the second, both
    // steps are used up and the number is 3, one past the last. In the third, b is not counted
    // because the wait stands before the end step, so the visit runs on at step 2. In the fourth
    // nothing matches.
    const Case cases[] = {
        {R"({"waitForLog": "[Q] a"}, {"end": "[Q] b"}, {"wait": 100})", VisitState::Ended, 2},
        {R"({"waitForLog": "[Q] a"}, {"waitForLog": "[Q] b"})", VisitState::Ended, 3},
        {R"({"waitForLog": "[Q] a"}, {"wait": 1}, {"end": "[Q] b"})", VisitState::Running, 2},
        {R"({"end": "[Q] never"})", VisitState::Running, 1},
    };
    for (const auto& c : cases) {
        auto player = Play(c.steps);
        // This frame's check is over before the lines are written, so only CheckLastFrame can take
        // them; no further frame runs.
        Step();
        eng::Log::Info("[Q] a");
        eng::Log::Info("[Q] b");
        player->CheckLastFrame();
        EXPECT_EQ(player->State(), c.state) << c.steps;
        EXPECT_EQ(player->CurrentStep(), c.step) << c.steps;
    }
}

}  // namespace
