#pragma once
// The command line of the desktop host.

#include <optional>
#include <string>
#include <vector>

namespace guidehost {

struct HostOptions {
    std::string dataDir = "guide-data";
    std::string cacheDir;  // default: <dataDir>/cache
    std::optional<double> runForSeconds;
    bool realTime = false;
    double stepSeconds = 1.0 / 60.0;
    std::optional<std::string> launchUrl;
    std::string platform = "StandaloneWindows64";
    std::optional<std::string> logFile;
    std::optional<std::string> visitFile;
    std::string demoDir = "demo";
    std::string contentDir;    // default: the demo content packed by the same build
    std::string serverBinary;  // default: the museum-server of the same build
    std::string serverKeyFile;
    // The museum's own servers instead of the demo's: the remote configuration from this URL,
    // TLS checked against caFile (empty: the system's trust store).
    std::optional<std::string> remoteConfigUrl;
    std::string caFile;
    std::optional<std::string> framesDir;  // camera frames as PNG, detected outlines drawn
    int framesEvery = 10;                  // every Nth AR frame
    std::optional<std::string> audioOut;   // what the app plays, as a WAV file
    std::optional<std::string> screensDir;  // the screens as PNG, each time a page shows and at snapshots
    int screenWidth = 1080;                 // the UI's screen, in pixels
    int screenHeight = 2340;
    bool quiet = false;
    bool help = false;
};

// Parses the arguments after the program name. On an error returns nothing and sets `error`.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args, std::string& error);
std::string HostUsage();

}  // namespace guidehost
