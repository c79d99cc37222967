/*
 * Checks that DynamicValues updates the global CurrentTime variable on each frame and publishes
 * its QR count as a global variable. SetUp installs a scripted clock and defines a scene whose
 * builder stores the new component in the values pointer, so a test must load "S" before it uses
 * that pointer.
 */
#include "app/foundation/DynamicValues.h"

#include <gtest/gtest.h>

#include "app/foundation/CurrentTime.h"
#include "app/foundation/ObjectExtensions.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

class DynamicValuesTest : public test::EngineFixture {
protected:
    void SetUp() override {
        using namespace std::chrono;
        // 09:00 UTC with an offset of one hour, so the test reads 9 + 1 = 10 as the civil hour.
        auto start = sys_days(year(2026) / 12 / 22) + hours(9);
        engine->SetClock(std::make_unique<eng::ScriptedWallClock>(start, hours(1)));
        engine->Scenes().Define("S", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("Values");
            values = &root.Add<Tools::DynamicValues>();
            root.CreateChild("Panel").Add<eng::RectTransform>();
        });
    }
    Tools::DynamicValues* values = nullptr;
};

TEST_F(DynamicValuesTest, TheTimeVariableFollowsTheClockEveryFrameAndQRsCount) {
    auto time = std::make_shared<Tools::CurrentTime>();
    int changes = 0;
    time->ValueChanged().Add([&](eng::IVariable& v) {
        EXPECT_EQ(&v, time.get());
        ++changes;
    });
    // Added before the first step, so each of the three frames finds the variable and raises one
    // change.
    eng::LocalizationSystem::Get().Variables("global").Add("CurrentTime", time);
    engine->Scenes().LoadScene("S");
    Step(3);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(time->SourceValue.Civil().hour, 10);
    EXPECT_EQ(time->SourceValue.utcOffset, std::chrono::hours(1));

    values->IncrementQRs();
    values->IncrementQRs();
    EXPECT_EQ(values->QRs, 2);
    auto qrs = eng::LocalizationSystem::Get().Variables("global").FindAs<eng::IntVariable>("QRs");
    ASSERT_TRUE(qrs);
    EXPECT_EQ(qrs->Value(), 2);
}

TEST_F(DynamicValuesTest, AMissingTimeVariableIsSaidOnceAndTheLayoutShortcutFindsUIObjects) {
    engine->Scenes().LoadScene("S");
    Step(5);
    // Five frames without the variable give one entry, not five.
    EXPECT_EQ(log->Count("[DynamicValues] No variable \"global.CurrentTime\" to update"), 1);
    auto& root = values->GetSceneObject();
    EXPECT_EQ(Tools::Extensions::RectTransform(root), nullptr);
    EXPECT_NE(Tools::Extensions::RectTransform(*root.FindChild("Panel")), nullptr);
}

}  // namespace
