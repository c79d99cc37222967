/*
 * Asks at start whether environment depth is supported and sets the occlusion manager's requested
 * depth mode from the answer. Awake fills a missing manager reference, Start launches the polling
 * sequence, and its callback reaches ProcessOcclusion, which turns the mode on or off. The manager
 * is looked up again at each use, so losing it midway makes the calls do nothing.
 */
#include "app/ar/DepthOcclusionController.h"

#include <string>
#include <utility>

#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

void DepthOcclusionController::VisitFields(eng::FieldVisitor& v) {
    v.Field(supportedAnswerTimeout, "supportedAnswerTimeout");
    v.Inject(occlusionManager, "occlusionManager");
    Behaviour::VisitFields(v);
}

void DepthOcclusionController::Log(std::string_view message) {
    eng::Log::Info("[DepthOcclusion] " + std::string(message));
}

// A reference the scene data set stays; otherwise the registry's occlusion component.
void DepthOcclusionController::Awake() {
    if (!occlusionManager) DI::Resolve(*this);
}

void DepthOcclusionController::Start() {
    CheckDepthSupport([this](bool supported) { ProcessOcclusion(supported); });
}

void DepthOcclusionController::CheckDepthSupport(std::function<void(bool)> onResultReturned) {
    StartSequence(PollDepthSupport(std::move(onResultReturned)));
}

// The callback is taken by value so that it lives in the coroutine across frames; a reference
// would dangle once CheckDepthSupport returned.
eng::Sequence DepthOcclusionController::PollDepthSupport(std::function<void(bool)> onResultReturned) {
    Log("Polling strted");
    const double askedAt = eng::Time::UnscaledSeconds();
    for (;;) {
        // A missing manager reads as Unknown, so polling goes on until one appears or the time
        // runs out.
        auto* manager = occlusionManager.Get();
        eng::DepthSupport state = manager ? manager->environmentDepthSupport() : eng::DepthSupport::Unknown;
        const double elapsed = eng::Time::UnscaledSeconds() - askedAt;
        // Tested before the timeout, so a late answer still wins: with a limit of 2 s, one first
        // seen at 2.01 s is used.
        if (state != eng::DepthSupport::Unknown) {
            Log(fmt::format("Polling ended {} {}", eng::Name(state), static_cast<float>(elapsed)));
            if (onResultReturned) onResultReturned(state == eng::DepthSupport::Supported);
            co_return;
        }
        if (elapsed > supportedAnswerTimeout) {
            Log("Timeout");
            if (onResultReturned) onResultReturned(false);
            co_return;
        }
        co_await eng::NextFrame();
    }
}

void DepthOcclusionController::ProcessOcclusion(bool isSupported) {
    Log(std::string("Process ") + (isSupported ? "True" : "False"));
    if (isSupported)
        EnableOcclusion();
    else
        DisableOcclusion();
}

void DepthOcclusionController::EnableOcclusion() {
    if (auto* manager = occlusionManager.Get()) manager->SetRequestedEnvironmentDepthMode(eng::DepthMode::Medium);
}

void DepthOcclusionController::DisableOcclusion() {
    if (auto* manager = occlusionManager.Get()) manager->SetRequestedEnvironmentDepthMode(eng::DepthMode::Disabled);
}

void DepthOcclusionController::OnDestroy() {
    Log("Destroyed");
    // The requested mode is held by the manager, not by this component, so it is withdrawn here.
    DisableOcclusion();
}
