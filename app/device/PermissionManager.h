#pragma once
// Asks for the camera and the microphone on behalf of the intro, and insists: every answer other
// than a grant is followed, after the same delay, by a new request, until the visitor grants it.
// Also switches on the map's device-location provider.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

namespace eng {
class SceneObject;
}

class PermissionManager : public eng::Behaviour {
public:
    static inline const std::string kCameraPermission = "android.permission.CAMERA";
    static inline const std::string kRecordAudioPermission = "android.permission.RECORD_AUDIO";

    // The map's device-location provider; inactive until EnableLocation.
    eng::Ref<eng::SceneObject> locationProvider;

    void VisitFields(eng::FieldVisitor& v) override;

    void RequestCameraPrivilage(std::function<void()> onGranted, float delay);
    void RequestRecordingPrivilage(std::function<void()> onGranted, float delay);
    void EnableLocation();

private:
    eng::Sequence RequestLoop(std::string permission, std::function<void()> onGranted, float delay);
};
