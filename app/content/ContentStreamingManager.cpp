#include "app/content/ContentStreamingManager.h"

#include "app/content/FlexibleContentDelivery.h"
#include "app/startup/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

void ContentStreamingManager::VisitFields(eng::FieldVisitor& v) {
    v.Inject(flexibleContentDelivery, "flexibleContentDelivery");
    v.Field(arContentReference, "arContentReference");
    eng::Behaviour::VisitFields(v);
}

void ContentStreamingManager::Awake() { DI::Resolve(*this); }

void ContentStreamingManager::InitContent() {
    currentFaceFilterName.clear();
    eng::Platform::SetSleepTimeout(eng::kSleepTimeoutNeverSleep);
}

bool ContentStreamingManager::FitsIntoFreeSpace(std::uint64_t downloadBytes, std::int64_t freeMegabytes) {
    auto megabytes = static_cast<float>(downloadBytes / 1000000);
    return megabytes * spaceOvermeasureFactor <= static_cast<float>(freeMegabytes);
}

void ContentStreamingManager::SetFaceTrackingID(const std::string& id, bool forceOpen) {
    if (id == currentFaceFilterName) return;
    eng::Log::Info("Current tracking id: " + id);
    currentFaceFilterName = id;
    if (OnFaceFilterChanged) OnFaceFilterChanged();
    (void)forceOpen;
}

const FaceFilter* ContentStreamingManager::CurrentFaceFilter() const {
    for (const auto& filter : faceFilters)
        if (filter.Name == currentFaceFilterName) return &filter;
    return nullptr;
}

bool ContentStreamingManager::IsAddressablesInitialized() const {
    auto* delivery = flexibleContentDelivery.Get();
    return delivery && delivery->IsInitialized();
}

void ContentStreamingManager::Update() {}
