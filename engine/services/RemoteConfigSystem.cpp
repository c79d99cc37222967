/*
 * Owns one configuration service and a queue of actions that a frame hook runs in the providers
 * phase.
 */
#include "engine/services/RemoteConfigSystem.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/services/HttpRemoteConfigService.h"

namespace eng {

RemoteConfigSystem::RemoteConfigSystem(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { RunDeferred(); });
}

// The hook's lambda holds `this`, so it must not outlive the system.
RemoteConfigSystem::~RemoteConfigSystem() { engine.RemoveFrameHook(hook); }

// Builds the default on first use, and again if SetService was given null.
RemoteConfigService& RemoteConfigSystem::Current() {
    if (!service) service = std::make_unique<HttpRemoteConfigService>();
    return *service;
}

void RemoteConfigSystem::SetService(std::unique_ptr<RemoteConfigService> value) {
    deferred.clear();  // reports of the old service have nobody to reach
    service = std::move(value);
}

void RemoteConfigSystem::Defer(std::function<void()> action) { deferred.push_back(std::move(action)); }

void RemoteConfigSystem::RunDeferred() {
    if (deferred.empty()) return;
    // Moved out first, because an action may call Defer: the new entry lands in the member list
    // for the next run, and the vector being looped over never changes.
    auto now = std::move(deferred);
    deferred.clear();
    for (auto& action : now) {
        try {
            action();
        } catch (const std::exception& e) {
            Log::Error("[RemoteConfigService] {}", e.what());
        }
    }
}

}  // namespace eng
