#include "app/map/MapSceneAttachment.h"

#include <memory>

#include "app/startup/InitManager.h"
#include "engine/core/Object.h"

namespace {

// The start-up manager's subscriptions are one-shot: each opening subscribes to the closing, and
// each closing to the next opening.
void MapSceneAttachmentSubscribe(std::weak_ptr<eng::detail::LifeToken> life, std::function<void()> onOpened) {
    auto* init = InitManager::Instance.Get();
    if (!init) return;
    init->SubscribeOnSceneOpened(MapSceneAttachment::kMapScene, [life, onOpened] {
        auto token = life.lock();
        if (!token || !token->alive) return;
        onOpened();
        if (auto* manager = InitManager::Instance.Get())
            manager->SubscribeOnSceneClosed(MapSceneAttachment::kMapScene,
                                            [life, onOpened] { MapSceneAttachmentSubscribe(life, onOpened); });
    });
}

}  // namespace

void MapSceneAttachment::Follow(const eng::Object& owner, std::function<void()> onOpened) {
    MapSceneAttachmentSubscribe(owner.LifeToken(), std::move(onOpened));
}
