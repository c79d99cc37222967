/*
 * Waits for the cloud services and then forwards named events with their parameters to the native
 * analytics service. Start runs StartServices, which asks for the required consents and publishes
 * this object in the shared instance only when that check answers without an error. The static Log
 * methods first call Ready, which needs both that instance and initialized services, and then hand
 * their values to Record. OnDestroy withdraws the instance again.
 */
#include "app/device/AnalyticsManager.h"

#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/data/LocalizationHelper.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/native/NativeServices.h"
#include "engine/services/RemoteConfigSystem.h"

void AnalyticsManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(contentDelivery, "contentDelivery");
    eng::Behaviour::VisitFields(v);
}

void AnalyticsManager::Start() { StartSequence(StartServices()); }

void AnalyticsManager::OnDestroy() {
    // Only the published manager clears the reference, so destroying another one leaves the active
    // one in place.
    if (instance.Get() == this) instance = {};
}

eng::Sequence AnalyticsManager::StartServices() {
    // This local lives in the coroutine's frame, so the reference captured below stays valid while
    // the sequence is suspended.
    auto services = eng::RemoteConfigSystem::Service().InitializeServices();
    // Named, not a temporary inside co_await: GCC 12 destroys such a temporary's captures twice.
    auto servicesDone = [&services] { return services.IsDone(); };
    co_await eng::Until(servicesDone);
    // Returning here or at the next check leaves instance untouched; if no other manager has been
    // published, Ready keeps dropping events.
    if (!services.Succeeded()) {
        eng::Log::Warning("[Analytics] The cloud services did not start: {}", services.Error());
        co_return;
    }
    auto* analytics = eng::NativeServices::Get().Analytics();
    if (!analytics) {
        eng::Log::Warning("[Analytics] No analytics service on this device");
        co_return;
    }
    // The callback holds a Ref instead of a raw this, and publishes the manager only if Get still
    // yields it when the answer comes.
    eng::Ref<AnalyticsManager> self(this);
    analytics->CheckForRequiredConsents(
        [self](const std::vector<std::string>& consents) {
            std::string joined;
            // The separator is added only once something is there: two identifiers "a" and "b"
            // give "a, b", and an empty list gives an empty text.
            for (const auto& c : consents) joined += (joined.empty() ? "" : ", ") + c;
            eng::Log::Info("Consent Identifiers: {}", joined);
            if (self.Get()) instance = self;
        },
        [](const eng::ConsentCheckError& error) { eng::Log::Info("ConsentCheckException: {}", error.reason); });
}

// Also false when no content delivery is assigned, so an event cannot tell that case from an
// unavailable local server.
bool AnalyticsManager::UsedLocalServer() const {
    auto* delivery = contentDelivery.Get();
    return delivery && delivery->IsLocalServerAvailable();
}

AnalyticsManager* AnalyticsManager::Ready() {
    auto* manager = instance.Get();
    // The manager is tested first, so an event before a finished start logs the information line;
    // the services warning appears only once a manager has been published.
    if (!manager) {
        eng::Log::Info(kNotInitialized);
        return nullptr;
    }
    if (!eng::RemoteConfigSystem::Service().ServicesInitialized()) {
        eng::Log::Warning(kServicesNotInitialized);
        return nullptr;
    }
    return manager;
}

void AnalyticsManager::Record(const std::string& name, const eng::AnalyticsParameters& parameters) {
    // Logged before the service is looked up, so the name shows in the log even when there is no
    // service to take the event.
    eng::Log::Info("Analytics log: {}", name);
    if (auto* analytics = eng::NativeServices::Get().Analytics()) analytics->RecordEvent(name, parameters);
}

namespace {
float Volume() { return eng::NativeServices::Get().MasterVolume(); }
std::string DeviceModel() { return eng::Platform::DeviceModel(); }
}  // namespace

void AnalyticsManager::LogARCamPhoto() {
    if (!Ready()) return;
    Record("arCamPhoto", {{"deviceModel", DeviceModel()}});
}

void AnalyticsManager::LogARCamVideo(float videoLength) {
    if (!Ready()) return;
    Record("arCamVideo", {{"deviceModel", DeviceModel()}, {"videoLength", videoLength}});
}

void AnalyticsManager::LogARExperienceScanned(const std::string& arExperienceType) {
    // The manager itself is needed here because UsedLocalServer reads its contentDelivery; events
    // without that value only test the result of Ready.
    auto* m = Ready();
    if (!m) return;
    Record("arExperienceScanned", {{"deviceModel", DeviceModel()},
                                   {"arExperienceType", arExperienceType},
                                   {"usedLocalServer", m->UsedLocalServer()},
                                   {"deviceVolume", Volume()},
                                   {"osVersion", eng::Platform::OperatingSystem()},
                                   {"ramAvailable", eng::Platform::SystemMemoryMegabytes()}});
}

void AnalyticsManager::LogFaceFilterOpen(const std::string& socialsUsed) {
    if (!Ready()) return;
    Record("faceFilterOpen", {{"deviceModel", DeviceModel()},
                              {"faceFilter", ContentStreamingManager::CurrentFaceFilterName()},
                              {"socialsUsed", socialsUsed}});
}

void AnalyticsManager::LogFaceFilterUsed(const std::string& faceFilter) {
    if (!Ready()) return;
    // The filter selected now, whatever the caller passed: the event is about the current one.
    (void)faceFilter;
    Record("faceFilterUsed", {{"faceFilter", ContentStreamingManager::CurrentFaceFilterName()}});
}

void AnalyticsManager::LogFaceFilterTriggered() {
    if (!Ready()) return;
    // The filter name is read at the moment of the call, so an event logged after a switch carries
    // the new filter.
    Record("faceFilterTriggered", {{"faceFilter", ContentStreamingManager::CurrentFaceFilterName()}});
}

void AnalyticsManager::LogQRClosed(const std::string& qrContent, float qrWatchTime) {
    auto* m = Ready();
    if (!m) return;
    // Carries the same values as qrOpened, read anew at closing, plus the caller's watch time. A
    // volume or locale changed in between therefore differs between the two events.
    Record("qrClosed", {{"qrContent", qrContent},
                        {"qrWatchTime", qrWatchTime},
                        {"deviceModel", DeviceModel()},
                        {"deviceVolume", Volume()},
                        {"selectedLocale", LocalizationHelper::GetCurrentLocale()},
                        {"usedLocalServer", m->UsedLocalServer()}});
}

void AnalyticsManager::LogQROpened(const std::string& qrContent) {
    auto* m = Ready();
    if (!m) return;
    Record("qrOpened", {{"qrContent", qrContent},
                        {"deviceModel", DeviceModel()},
                        {"deviceVolume", Volume()},
                        {"selectedLocale", LocalizationHelper::GetCurrentLocale()},
                        {"usedLocalServer", m->UsedLocalServer()}});
}

void AnalyticsManager::LogEvent(const std::string& eventName) {
    if (!Ready()) return;
    // The caller's text becomes the event name as it stands, with an empty parameter list.
    Record(eventName, {});
}
