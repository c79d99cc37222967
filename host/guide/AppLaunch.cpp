/*
 * Takes the engine from its folders and device facts, through one of two server wirings, to the
 * start scene. The wirings run before the remote configuration is loaded, so they hand the
 * analytics small functions that look it up when called, instead of values read now. Both leave
 * the rest of the services to ApplyServiceWiring and differ in where the addresses come from: the
 * demo servers at hand, or the configuration fetched from a URL.
 */
#include "host/guide/AppLaunch.h"

#include "app/content/RemoteConfigManagerUtils.h"
#include "app/data/LocalizationHelper.h"
#include "app/foundation/DI.h"
#include "app/scenes/AppScenes.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/l10n/FileTableSource.h"
#include "engine/native/DeviceInfo.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/native/FileAnalyticsService.h"
#include "engine/native/NativeServices.h"
#include "host/guide/DemoServers.h"
#include "host/guide/ServiceWiring.h"

namespace guidehost {

void ConfigurePlatform(eng::Engine& engine, const AppFolders& folders) {
    namespace fs = std::filesystem;
    auto& platform = engine.GetPlatform();
    // Made absolute now, so a later change of the working folder does not move the app's data or
    // cache.
    platform.persistentDataPath = fs::absolute(folders.dataDir).string();
    platform.cachePath = fs::absolute(folders.cacheDir).string();
    platform.platformName = folders.platform;
    auto device = eng::DeviceInfo::ReadDesktop();
    platform.deviceModel = device.model;
    platform.operatingSystem = device.operatingSystem;
    // A size of 0 or less is taken as unknown and leaves the value the platform already had.
    if (device.memoryMegabytes > 0) platform.systemMemoryMegabytes = device.memoryMegabytes;
    platform.launchUrl = folders.launchUrl;
    // The preferences lie in the persistent folder, so its path has to be set before they are
    // opened.
    engine.GetPrefs().Open(fs::path(platform.persistentDataPath) / "prefs.json");
}

void ConnectDemoServers(eng::Engine& engine, const DemoServers& servers, const std::filesystem::path& dataDir) {
    // What a phone would report goes to a file in the data folder and to the museum's server, with
    // the key the app's database client has from the remote configuration, once it is loaded.
    engine.System<eng::NativeServices>().SetAnalytics(std::make_unique<eng::FileAnalyticsService>(
        eng::FileAnalyticsSettings{(dataDir / "analytics.jsonl").string(), servers.LocalAddress(), {"analytics"},
                                   std::nullopt, [] {
                                       // The configuration may not be registered yet, or may have
                                       // no key yet; both give an empty string, and a later call
                                       // can give the key.
                                       auto* config = DI::TryGet<RemoteConfigManagerUtils>();
                                       return config && config->apiKey ? *config->apiKey : std::string();
                                   }}));
    // The content host is the project id with a fixed ending joined on, so it follows the id in
    // the demo's configuration file.
    ApplyServiceWiring(engine,
                       DemoWiring(servers, servers.ProjectId() + RemoteConfigManagerUtils::kDefaultContentDeliveryHost));
}

void ConnectRemoteServers(eng::Engine& engine, const std::string& configUrl, const std::string& caFile,
                          const std::filesystem::path& dataDir) {
    // The local server's address and the key come with the configuration, after the analytics
    // start: until then, and always in the file, what a phone would report stays in the data folder.
    engine.System<eng::NativeServices>().SetAnalytics(std::make_unique<eng::FileAnalyticsService>(
        eng::FileAnalyticsSettings{(dataDir / "analytics.jsonl").string(), "", {"analytics"}, std::nullopt,
                                   [] {
                                       auto* config = DI::TryGet<RemoteConfigManagerUtils>();
                                       return config && config->apiKey ? *config->apiKey : std::string();
                                   },
                                   [] {
                                       // The address is looked up in the same way as the key.
                                       // ConnectDemoServers can pass it as a plain value, because
                                       // its servers are known at the start.
                                       auto* config = DI::TryGet<RemoteConfigManagerUtils>();
                                       return config && config->localServerAddress ? *config->localServerAddress
                                                                                   : std::string();
                                   }}));
    ApplyServiceWiring(engine, RemoteWiring(configUrl, caFile));
}

void LoadStartScene(eng::Engine& engine, const std::filesystem::path& demoDir) {
    // The table source comes first, so that the localization helper and the scene built below have
    // texts to draw on.
    eng::LocalizationSystem::Get().Configure(std::make_shared<eng::FileTableSource>(demoDir / "l10n"));
    LocalizationHelper::InitializeService(nullptr);
    // The scenes must be registered before one can be loaded by its name.
    AppScenes::Register(engine.Scenes());
    engine.Scenes().LoadScene(AppScenes::kStart);
}

}  // namespace guidehost
