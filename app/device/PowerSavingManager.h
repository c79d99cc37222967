#pragma once
// Stops the AR tracking while the visitor only reads or listens, with an overlay over the camera
// view, and starts it again when they are done. The audio and document modules switch it on and
// off around their pages; the shell's power-saving button toggles it.
//
// Off -> pending (waits for the AR tracking to run) -> on (AR stopped, overlay) -> off (AR
// restarted). A new switch-on replaces a pending one; a switch-off while pending cancels it.
// "Is it on" is told by ARManager::Initialized, which StopAR clears.

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

class ARManager;
class ContextManager;
class UI_App;

class PowerSavingManager : public eng::Behaviour {
public:
    eng::Ref<::ARManager> ARManager;
    eng::Ref<::ContextManager> ContextManager;
    eng::Ref<::UI_App> UI_App;  // promise

    bool SavingEnabled() const { return savingEnabled; }
    bool AboutToEnable() const { return aboutToEnable; }
    void SetAboutToEnable(bool value) { aboutToEnable = value; }
    // The AR tracking runs (ARManager::Initialized).
    bool PowerSavingReady() const;

    void TurnOnPowerSaving(bool keepOverlays);
    void TurnOffPowerSaving();
    void TogglePowerSaving();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;

private:
    eng::Sequence TurnOn(bool keepOverlays);

    bool savingEnabled = false;
    bool aboutToEnable = false;
    std::optional<eng::SequenceHandle> turnOnCoroutine;
};
