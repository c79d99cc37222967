#include "app/device/PermissionManager.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"

void PermissionManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(locationProvider, "locationProvider");
    eng::Behaviour::VisitFields(v);
}

void PermissionManager::RequestCameraPrivilage(std::function<void()> onGranted, float delay) {
    StartSequence(RequestLoop(kCameraPermission, std::move(onGranted), delay));
}

void PermissionManager::RequestRecordingPrivilage(std::function<void()> onGranted, float delay) {
    StartSequence(RequestLoop(kRecordAudioPermission, std::move(onGranted), delay));
}

void PermissionManager::EnableLocation() {
    if (auto* provider = locationProvider.Get()) {
        provider->SetActive(true);
    } else {
        eng::Log::Warning("[PERMISSIONS] No location provider to enable");
    }
}

eng::Sequence PermissionManager::RequestLoop(std::string permission, std::function<void()> onGranted, float delay) {
    // The system may stop showing its dialog after repeated refusals; the loop goes on asking, so
    // a grant given meanwhile in the system settings is picked up at the next round.
    for (;;) {
        co_await eng::Seconds(delay);
        auto answer = eng::NativeServices::Get().Permissions().Request(permission);
        if (answer == eng::PermissionAnswer::Granted) {
            if (onGranted) onGranted();
            co_return;
        }
    }
}
