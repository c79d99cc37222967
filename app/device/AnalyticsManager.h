#pragma once
// Usage events for the analytics service: photos and videos taken, AR experiences scanned, QR
// content opened and closed, face-filter use. The service is started on the first frame and
// asked which consents apply; until that has succeeded every event is dropped with a log line,
// and analytics never disturbs its caller.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/native/AnalyticsService.h"

class FlexibleContentDelivery;

class AnalyticsManager : public eng::Behaviour {
public:
    static constexpr const char* kNotInitialized = "AnalyticsManager is not initialized";
    static constexpr const char* kServicesNotInitialized =
        "[Analytics] The cloud services are not initialized; the event is dropped";

    // Set only after a successful start.
    static const eng::Ref<AnalyticsManager>& Instance() { return instance; }

    eng::Ref<FlexibleContentDelivery> contentDelivery;

    void VisitFields(eng::FieldVisitor& v) override;

    static void LogARCamPhoto();
    static void LogARCamVideo(float videoLength);
    static void LogARExperienceScanned(const std::string& arExperienceType);
    static void LogFaceFilterOpen(const std::string& socialsUsed);
    static void LogFaceFilterUsed(const std::string& faceFilter);
    static void LogFaceFilterTriggered();
    static void LogQRClosed(const std::string& qrContent, float qrWatchTime);
    static void LogQROpened(const std::string& qrContent);
    static void LogEvent(const std::string& eventName);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    eng::Sequence StartServices();
    bool UsedLocalServer() const;
    // The manager to record with, or null after the log line that says why not.
    static AnalyticsManager* Ready();
    static void Record(const std::string& name, const eng::AnalyticsParameters& parameters);

    static inline eng::Ref<AnalyticsManager> instance;
};
