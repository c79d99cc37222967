/*
 * Loads a video clip when enabled, plays it, and gives it back when disabled or when it cannot be
 * played. The load ends in a callback that either hands the clip to the player or goes through
 * Fail. OnEnable and OnDisable both raise the generation counter, which is how a callback finds
 * out that its load is outdated. heldKey names the clip still to be given back, and ReleaseClip
 * settles that debt.
 */
#include "app/content/AddressableVideo.h"

#include <utility>

#include "app/content/FlexibleContentDelivery.h"
#include "engine/content/BundleAsset.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/RawImage.h"

void AddressableVideo::VisitFields(eng::FieldVisitor& v) {
    v.Field(videoHandle, "videoHandle");
    v.Field(player, "player");
    v.Field(videoImage, "videoImage");
    v.Field(errorImage, "errorImage");
    v.Field(loadingImage, "loadingImage");
    eng::Behaviour::VisitFields(v);
}

void AddressableVideo::SetShown(eng::SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

void AddressableVideo::SetVideoShown(bool shown) {
    if (auto* image = videoImage.Get()) SetShown(&image->GetSceneObject(), shown);
}

void AddressableVideo::OnEnable() {
    // The callback keeps this number. Enabling, disabling and enabling again takes the counter
    // from 0 to 3; the first load, holding 1, then releases its clip and leaves the images to the
    // load holding 3.
    const std::uint64_t mine = ++generation;
    // The markers are set before the load starts: whenever it ends, its outcome is what stays.
    SetShown(errorImage.Get(), false);
    SetShown(loadingImage.Get(), true);
    SetVideoShown(false);
    loading = true;
    FlexibleContentDelivery::LoadAddressable(videoHandle, "VideoClip")
        .OnCompleted(*this, [this, mine](const eng::AssetOperation& done) {
            if (mine != generation) {
                // Enabled again since, or disabled: this load is not wanted any more.
                if (done.Succeeded()) eng::ContentSystem::Get().Release(done.Result()->key);
                return;
            }
            loading = false;
            SetShown(loadingImage.Get(), false);
            if (!done.Succeeded()) {
                Fail(done.Error());
                return;
            }
            // The key is kept before the clip is checked, so that Fail also gives back an asset of
            // the wrong kind.
            heldKey = done.Result()->key;
            const auto* clip = done.Result()->asset ? done.Result()->asset->As<eng::VideoClip>() : nullptr;
            auto* target = player.Get();
            if (!clip || !target) {
                Fail(!clip ? "the asset is no video clip" : "there is no video player");
                return;
            }
            // The reader keeps the bundle open for as long as the player reads it.
            eng::VideoClip source = *clip;
            std::string error;
            if (!target->SetSource(
                    source.size,
                    [source](std::uint64_t at, std::span<std::uint8_t> out) {
                        return source.Read(at, out.data(), out.size());
                    },
                    videoHandle, error)) {
                Fail(error);
                return;
            }
            // The image appears only once the player has accepted the source, so a refused clip
            // leaves just the error image.
            SetVideoShown(true);
            target->Play();
        });
}

void AddressableVideo::Fail(const std::string& reason) {
    eng::Log::Error(kLoadFailed);
    eng::Log::Info("[AddressableVideo] {}: {}", videoHandle, reason);
    SetShown(errorImage.Get(), true);
    SetVideoShown(false);
    ReleaseClip();
}

void AddressableVideo::OnDisable() {
    // Raised before anything else is undone, so a load still running cannot start the player after
    // the component is disabled.
    ++generation;
    loading = false;
    if (auto* target = player.Get()) target->Stop();
    SetShown(errorImage.Get(), false);
    SetShown(loadingImage.Get(), false);
    SetVideoShown(false);
    ReleaseClip();
}

void AddressableVideo::ReleaseClip() {
    // With no current engine the release is skipped and the key is merely forgotten.
    if (!heldKey.empty() && eng::Engine::HasCurrent()) {
        // A player still reading the clip would read a bundle that may go: it stops first.
        if (auto* target = player.Get()) target->Stop();
        eng::ContentSystem::Get().Release(heldKey);
    }
    // An empty key makes a second call harmless, as when OnDisable follows Fail: one load is
    // released once.
    heldKey.clear();
}
