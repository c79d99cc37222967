#pragma once
// The steps every launch of the app on the desktop shares, for the host and the launch
// benchmark: the app's folders and platform on the engine, the demo servers as its services,
// and the delivered tables with the start scene.

#include <filesystem>
#include <optional>
#include <string>

namespace eng {
class Engine;
}

namespace guidehost {

class DemoServers;

struct AppFolders {
    std::filesystem::path dataDir;
    std::filesystem::path cacheDir;
    std::string platform = "StandaloneWindows64";
    std::optional<std::string> launchUrl;
};

// Sets the persistent and cache folders, the platform, the desktop's device facts and the launch
// link; opens the preferences.
void ConfigurePlatform(eng::Engine& engine, const AppFolders& folders);
// Analytics to <dataDir>/analytics.jsonl and the local server; the configuration, the content
// delivery and the database from the demo servers.
void ConnectDemoServers(eng::Engine& engine, const DemoServers& servers, const std::filesystem::path& dataDir);
// Analytics to <dataDir>/analytics.jsonl; the configuration from a museum operator's cloud role
// at `configUrl`, the rest as its answer names it.
void ConnectRemoteServers(eng::Engine& engine, const std::string& configUrl, const std::string& caFile,
                          const std::filesystem::path& dataDir);
// The tables delivered with the app (<demoDir>/l10n), the scenes, and the start scene built.
void LoadStartScene(eng::Engine& engine, const std::filesystem::path& demoDir);

}  // namespace guidehost
