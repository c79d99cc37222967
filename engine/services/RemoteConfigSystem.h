#pragma once
// Holds the remote configuration service of one engine. The host installs the implementation
// (HttpRemoteConfigService with the address of the configuration, or a fake); until then an HTTP
// service without an address, which fails every call with a clear reason.
//
//   engine.System<eng::RemoteConfigSystem>().SetService(
//       std::make_unique<eng::HttpRemoteConfigService>(eng::HttpRemoteConfigSettings{url}));
//   eng::RemoteConfigSystem::Service().CheckConnectivity();

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/services/RemoteConfigService.h"

namespace eng {

class RemoteConfigSystem final : public EngineSystem {
public:
    explicit RemoteConfigSystem(Engine& engine);
    ~RemoteConfigSystem() override;

    static RemoteConfigSystem& Get() { return Engine::Current().System<RemoteConfigSystem>(); }
    static RemoteConfigService& Service() { return Get().Current(); }

    RemoteConfigService& Current();
    void SetService(std::unique_ptr<RemoteConfigService> service);

    // Runs `action` in the providers phase of the next frame (services report there, never inside
    // the call that started them).
    void Defer(std::function<void()> action);

private:
    void RunDeferred();

    Engine& engine;
    FrameHookId hook;
    std::unique_ptr<RemoteConfigService> service;
    std::vector<std::function<void()>> deferred;
};

}  // namespace eng
