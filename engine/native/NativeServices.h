#pragma once
// The phone's native plug-ins as the app reaches them: one set per engine, with desktop
// implementations by default and setters for the host and tests.

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/native/AnalyticsService.h"
#include "engine/native/DiskSpace.h"
#include "engine/native/PermissionRequester.h"
#include "engine/native/UrlOpener.h"

namespace eng {

class NativeServices final : public EngineSystem {
public:
    explicit NativeServices(Engine& engine);
    static NativeServices& Get() { return Engine::Current().System<NativeServices>(); }

    DiskSpace& Disk() { return *disk; }
    PermissionRequester& Permissions() { return *permissions; }
    UrlOpener& Urls() { return *urls; }
    // Null until the host sets one: the app then has no analytics service to start.
    AnalyticsService* Analytics() { return analytics.get(); }

    void SetDisk(std::unique_ptr<DiskSpace> value) { disk = std::move(value); }
    void SetPermissions(std::unique_ptr<PermissionRequester> value) { permissions = std::move(value); }
    // Hands the current requester over and puts a default one in its place, for a host that
    // wraps it to follow the answers.
    std::unique_ptr<PermissionRequester> TakePermissions() {
        auto taken = std::move(permissions);
        permissions = std::make_unique<ScriptedPermissionRequester>();
        return taken;
    }
    void SetAnalytics(std::unique_ptr<AnalyticsService> value) { analytics = std::move(value); }
    void SetUrls(std::unique_ptr<UrlOpener> value) { urls = std::move(value); }

    // A link into the app was activated while it runs (the launch link is Platform::LaunchUrl);
    // the host raises it with the link's text.
    Event<const std::string&> DeepLinkActivated;

    // The app's master audio volume, 0 to 1.
    float MasterVolume() const { return masterVolume; }
    void SetMasterVolume(float value) { masterVolume = value < 0 ? 0 : (value > 1 ? 1 : value); }

private:
    std::unique_ptr<DiskSpace> disk;
    std::unique_ptr<PermissionRequester> permissions;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<UrlOpener> urls;
    float masterVolume = 1;
};

}  // namespace eng
