#pragma once
// The on-screen tracking debugger: a "Debug" button that switches DebugMode (which other AR
// components read to draw their own outlines), a label per trackable with its state, and, while
// DebugMode is on, each tracked or limited image outlined in the world with its name.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/ImmediateGui.h"
#include "engine/xr/ARTrackedImage.h"
#include "engine/xr/ARTrackedImageManager.h"

class TargetDebug : public eng::Behaviour {
public:
    static inline bool DebugMode = false;

    eng::Ref<eng::ARTrackedImageManager> _trackedImageManager;
    std::vector<eng::Ref<eng::ARTrackedImage>> trackedImages;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnGUI(eng::ImmediateGui& gui);

    eng::GuiClientId guiClient = 0;
};
