/*
 * Keeps a component bound to a scene that opens and closes repeatedly, by chaining one-shot
 * callbacks. EveryOpening packs the owner's life token and both handlers into one shared state,
 * which passes from the opening callback to the closing one and on to the next subscription.
 */
#include "app/map/MapSceneHook.h"

#include <memory>
#include <utility>

#include "app/startup/InitManager.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace {

struct MapSceneHookState {
    std::weak_ptr<eng::detail::LifeToken> owner;
    std::function<void()> onOpened;
    std::function<void()> onClosed;

    bool OwnerAlive() const {
        auto token = owner.lock();
        return token && token->alive;
    }
};

void MapSceneHookSubscribe(const std::shared_ptr<MapSceneHookState>& state) {
    auto* init = InitManager::Instance.Get();
    if (!init) return;
    init->SubscribeOnSceneOpened(MapSceneHook::kMapScene, [state] {
        // A dead owner ends the chain here: no closing is subscribed, so no later opening is
        // either.
        if (!state->OwnerAlive()) return;
        if (state->onOpened) state->onOpened();
        if (auto* manager = InitManager::Instance.Get())
            manager->SubscribeOnSceneClosed(MapSceneHook::kMapScene, [state] {
                if (!state->OwnerAlive()) return;
                if (state->onClosed) state->onClosed();
                // Subscribing again only after onClosed keeps one link of the chain pending at a
                // time.
                MapSceneHookSubscribe(state);
            });
    });
}

}  // namespace

bool MapSceneHook::EveryOpening(const eng::Object& owner, const char* who, std::function<void()> onOpened,
                                std::function<void()> onClosed) {
    if (!InitManager::Instance) {
        eng::Log::Warning("[MAP] {} cannot bind to the map: there is no InitManager", who);
        return false;
    }
    auto state = std::make_shared<MapSceneHookState>();
    state->owner = owner.LifeToken();
    state->onOpened = std::move(onOpened);
    state->onClosed = std::move(onClosed);
    MapSceneHookSubscribe(state);
    return true;
}
