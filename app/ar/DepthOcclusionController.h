#pragma once
// Switches environment-depth occlusion on (medium quality) when the device says it supports
// depth, and off otherwise. The answer can take a while or never come: after
// `supportedAnswerTimeout` seconds of unscaled time without one, depth counts as unsupported.

#include <functional>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/xr/AROcclusionManager.h"

class DepthOcclusionController : public eng::Behaviour {
public:
    float supportedAnswerTimeout = 2;
    eng::Ref<eng::AROcclusionManager> occlusionManager;

    void VisitFields(eng::FieldVisitor& v) override;

    // Starts the support poll; `onResultReturned` gets true only when depth is supported.
    void CheckDepthSupport(std::function<void(bool)> onResultReturned);
    void ProcessOcclusion(bool isSupported);
    void EnableOcclusion();
    void DisableOcclusion();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    eng::Sequence PollDepthSupport(std::function<void(bool)> onResultReturned);
    static void Log(std::string_view message);
};
