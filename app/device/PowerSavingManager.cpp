#include "app/device/PowerSavingManager.h"

#include "app/ar/ARManager.h"
#include "app/foundation/DI.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_StatusText.h"
#include "app/startup/ContextManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/ui/CanvasGroup.h"

namespace {

// Alpha, interactable, catches touches.
void PowerSavingSetGroup(const eng::Ref<eng::CanvasGroup>& ref, float alpha, bool input) {
    auto* group = ref.Get();
    if (!group) return;
    group->alpha = alpha;
    group->interactable = input;
    group->blocksRaycasts = input;
}

constexpr float kDimmedCameraButtonAlpha = 0.2f;

}  // namespace

void PowerSavingManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(ARManager, "ARManager");
    v.Field(ContextManager, "ContextManager");
    v.Promise(UI_App, "UI_App");
    eng::Behaviour::VisitFields(v);
}

void PowerSavingManager::Start() {
    // The scene's filler may have registered it already.
    if (DI::TryGet<PowerSavingManager>() != this) DI::AddToRegistry(*this);
    DI::Resolve(*this);
    if (!ARManager) eng::Log::Error("[PowerSaving] No AR manager is set: power saving never comes on");
}

bool PowerSavingManager::PowerSavingReady() const {
    auto* ar = ARManager.Get();
    return ar && ar->Initialized();
}

void PowerSavingManager::TurnOnPowerSaving(bool keepOverlays) {
    if (turnOnCoroutine) StopSequence(*turnOnCoroutine);
    turnOnCoroutine = StartSequence(TurnOn(keepOverlays));
}

eng::Sequence PowerSavingManager::TurnOn(bool keepOverlays) {
    // Stopping AR before it has started would leave it half set up; the switch-on waits for it.
    co_await eng::Until([this] { return PowerSavingReady(); });
    if (savingEnabled) co_return;

    if (auto* ar = ARManager.Get()) ar->StopAR();
    if (auto* contexts = ContextManager.Get()) contexts->TurnOff(keepOverlays);
    if (auto* app = UI_App.Get()) {
        PowerSavingSetGroup(app->CameraButton, kDimmedCameraButtonAlpha, false);
        PowerSavingSetGroup(app->PowerSavingOverlay, 1.0f, true);
        if (auto* status = app->UI_StatusText.Get()) status->AddToStack(status->powerSavingMessage);
    }
    savingEnabled = true;
    eng::Log::Info("[PowerSaving] On: AR stopped");
    co_await eng::NextFrame();
}

void PowerSavingManager::TurnOffPowerSaving() {
    // A switch-off cancels a pending switch-on also while AR is still starting: the page that asked
    // for it has closed, so it must not come on once AR runs.
    if (turnOnCoroutine) {
        StopSequence(*turnOnCoroutine);
        turnOnCoroutine.reset();
    }
    // AR runs: power saving is not on.
    if (PowerSavingReady()) return;
    if (!savingEnabled) return;

    if (auto* ar = ARManager.Get()) ar->InitializeAR(false);
    if (auto* contexts = ContextManager.Get()) contexts->TurnOn();
    if (auto* app = UI_App.Get()) {
        PowerSavingSetGroup(app->CameraButton, 1.0f, true);
        PowerSavingSetGroup(app->PowerSavingOverlay, 0.0f, false);
        if (auto* status = app->UI_StatusText.Get()) status->RemoveFromStack(status->powerSavingMessage);
    }
    savingEnabled = false;
    eng::Log::Info("[PowerSaving] Off: AR restarted");
}

void PowerSavingManager::TogglePowerSaving() {
    if (savingEnabled)
        TurnOffPowerSaving();
    else
        TurnOnPowerSaving(true);
}
