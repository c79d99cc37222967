#pragma once
// A video delivered as content, played into a raw image. When enabled it loads the clip under
// `videoHandle` with the loading image shown; once the load ends the loading image goes, and the
// video plays in `videoImage`, or the error image shows with "Failed to load video clip." (also
// for a clip that is no video the player can read). When disabled the player stops, all three are
// hidden and the clip is given back to the content system.

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace eng {
class RawImage;
class VideoPlayer;
}  // namespace eng

class AddressableVideo : public eng::Behaviour {
public:
    static constexpr const char* kLoadFailed = "Failed to load video clip.";

    std::string videoHandle;
    eng::Ref<eng::VideoPlayer> player;
    eng::Ref<eng::RawImage> videoImage;
    eng::Ref<eng::SceneObject> errorImage;
    eng::Ref<eng::SceneObject> loadingImage;

    bool IsLoading() const { return loading; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Fail(const std::string& reason);
    void ReleaseClip();
    static void SetShown(eng::SceneObject* object, bool shown);
    void SetVideoShown(bool shown);

    bool loading = false;
    std::uint64_t generation = 0;  // loads of an earlier enabling are dropped
    std::string heldKey;           // the clip loaded and not yet given back
};
