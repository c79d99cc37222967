/*
 * Drives PermissionManager on simulated time against a scripted requester, which stands in for the
 * platform's permission dialog and records what was asked. A request waits out its delay, asks,
 * and either calls back on a grant or waits the same delay and asks again. The tests therefore
 * count requests and callbacks at moments just before or after a round is due.
 */
#include "app/device/PermissionManager.h"

#include <gtest/gtest.h>

#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"
#include "engine/native/PermissionRequester.h"
#include "tests/support/EngineFixture.h"

namespace {

using eng::PermissionAnswer;

class PermissionManagerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<eng::ScriptedPermissionRequester>(PermissionAnswer::Denied);
        // The raw pointer is taken before the move hands ownership to NativeServices; afterwards
        // the unique_ptr is empty and the tests could no longer script answers.
        requester = scripted.get();
        engine->System<eng::NativeServices>().SetPermissions(std::move(scripted));
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("Device");
            auto& provider = root.CreateChild("LocationProvider");
            provider.SetActive(false);
            manager = &root.Add<PermissionManager>();
            manager->locationProvider = eng::Ref<eng::SceneObject>(&provider);
        });
        engine->Scenes().LoadScene("Main");
        Step();
    }

    eng::ScriptedPermissionRequester* requester = nullptr;
    PermissionManager* manager = nullptr;
};

TEST_F(PermissionManagerTest, AGrantedPermissionCallsBackOnceAfterTheDelay) {
    requester->Script(PermissionManager::kCameraPermission, {PermissionAnswer::Granted});
    int granted = 0;
    manager->RequestCameraPrivilage([&] { ++granted; }, 2.0f);
    // At 1.9 s the 2.0 s delay is still running, so nothing has been asked; 0.2 s more brings the
    // clock to 2.1 s.
    RunFor(1.9);
    EXPECT_EQ(granted, 0);
    EXPECT_TRUE(requester->Requests().empty());
    RunFor(0.2);
    EXPECT_EQ(granted, 1);
    RunFor(10);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(requester->Requests(), std::vector<std::string>{"android.permission.CAMERA"});
}

TEST_F(PermissionManagerTest, RefusalsAreAskedAgainAfterTheSameDelayUntilGranted) {
    requester->Script(PermissionManager::kRecordAudioPermission,
                      {PermissionAnswer::Denied, PermissionAnswer::ShouldAsk, PermissionAnswer::Granted});
    int granted = 0;
    manager->RequestRecordingPrivilage([&] { ++granted; }, 1.0f);
    // Rounds fall at about 1 s and 2 s, which use up Denied and ShouldAsk; the third, at 3 s, gets
    // Granted before 3.05 s.
    RunFor(2.05);
    EXPECT_EQ(requester->Requests().size(), 2u);
    EXPECT_EQ(granted, 0);
    RunFor(1.0);
    EXPECT_EQ(requester->Requests().size(), 3u);
    EXPECT_EQ(granted, 1);
    RunFor(5);
    EXPECT_EQ(requester->Requests().size(), 3u);
}

TEST_F(PermissionManagerTest, ARefusalForGoodKeepsAskingAndNeverCallsBack) {
    int granted = 0;
    manager->RequestCameraPrivilage([&] { ++granted; }, 0.5f);
    RunFor(10.1);
    EXPECT_EQ(granted, 0);
    // Nothing is scripted here, so each round gets the default Denied: 10.1 s at 0.5 s a round
    // makes 20 requests.
    EXPECT_EQ(requester->Requests().size(), 20u);
    // The visitor grants it in the system settings: the next round picks it up.
    requester->SetDefault(PermissionAnswer::Granted);
    RunFor(0.5);
    EXPECT_EQ(granted, 1);
}

TEST_F(PermissionManagerTest, TheLoopEndsWithItsManagerAndLocationSwitchesTheProviderOn) {
    int granted = 0;
    manager->RequestCameraPrivilage([&] { ++granted; }, 1.0f);
    manager->EnableLocation();
    EXPECT_TRUE(manager->locationProvider->ActiveSelf());
    engine->Scenes().UnloadSceneAsync("Main");
    // Granting by default makes the test strict: a loop that outlived its manager would ask at 1 s
    // and call back.
    requester->SetDefault(PermissionAnswer::Granted);
    RunFor(3);
    EXPECT_EQ(granted, 0);
    EXPECT_TRUE(requester->Requests().empty());
}

}  // namespace
