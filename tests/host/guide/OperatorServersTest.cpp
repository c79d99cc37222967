// The README's server block end to end: a museum operator imports the demo documents, makes the
// cloud role's certificate, runs both roles with the packed demo content, and `guide
// --remote-config` plays visits against them, the local role up and then down.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "host/common/ChildProcess.h"
#include "tests/host/guide/GuideRunner.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using guide_test::GuideRun;
using guide_test::RunGuide;

// A visit to the AR mode (forced by the launch link) up to the app shell, its content downloaded
// from wherever the configuration sends it; `servers` is how the visit expects them.
std::string OperatorVisit(const std::string& name, bool localUp, const std::string& ping, const std::string& catalog) {
    return R"({"format": "museum-guide-visit/1", "name": ")" + name + R"(",
        "launchUrl": "https://example.org/open/QA7-vLnGdKe5Ws",
        "servers": {"local": )" + (localUp ? "true" : "false") + R"(, "cloud": true},
        "timeLimit": 120,
        "steps": [
            {"waitForLog": "[Remote Config Summary] environment: production", "timeout": 30},
            {"waitForLog": ")" + ping + R"(", "timeout": 30},
            {"waitForLog": ")" + catalog + R"(", "timeout": 30},
            {"waitForLog": "[INIT] Init process done successfully", "timeout": 20},
            {"tap": "UI:Canvas/Intro/StartPage/Start"},
            {"tap": "UI:Canvas/Intro/LanguageSelect/Languages/en"},
            {"waitForLog": "[INIT] Start AR"},
            {"waitForLog": "[ContentStreamingManager] Successfully downloaded", "timeout": 30},
            {"end": "[UI] The app shell is shown", "timeout": 20}]})";
}

TEST(OperatorServersTest, TheReadmesServerBlockServesAGuideRunWithRemoteConfig) {
    museum_test::ScratchDir dir("operator-servers");
    const std::string db = (dir / "museum.db").string();
    const fs::path content = build_paths::kDemoContentDir;
    ASSERT_TRUE(fs::is_directory(content / "cdn")) << "the build lays out the cloud's content (target demo_content)";

    // As the README has it: import, make-cert, the two roles (here on free ports), the key from
    // the environment.
    std::vector<std::string> import = {"import", "--db", db};
    for (const auto& entry : fs::directory_iterator(fs::path(build_paths::kDemoDir) / "db"))
        if (entry.path().extension() == ".json") import.push_back(entry.path().string());
    auto imported = museum_test::RunTool(import);
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    const std::string tls = (dir / "museum-tls").string();
    auto cert = museum_test::RunTool({"make-cert", "--out", tls, "127.0.0.1", "localhost", "*.cdn.test"});
    ASSERT_EQ(cert.exitCode, 0) << cert.output;
    const std::map<std::string, std::string> key = {{"MUSEUM_SERVER_API_KEY", "demo-key"}};

    auto local = std::make_unique<museum_test::ServerProcess>(
        dir.path(),
        std::vector<std::string>{"--role", "local", "--db", db, "--data", build_paths::kDemoDir, "--local-root",
                                 (content / "local").string()},
        key);
    std::string error;
    ASSERT_TRUE(local->Start(error)) << error;
    const std::string localAddress = "http://127.0.0.1:" + std::to_string(local->port());
    museum_test::ServerProcess cloud(
        dir.path(),
        {"--role", "cloud", "--db", db, "--data", build_paths::kDemoDir, "--cdn-root", (content / "cdn").string(),
         "--tls-cert", tls + "/cert.pem", "--tls-key", tls + "/key.pem", "--local-address", localAddress},
        key);
    ASSERT_TRUE(cloud.Start(error)) << error;
    const std::string configUrl = "https://127.0.0.1:" + std::to_string(cloud.port()) + "/remote-config";

    auto play = [&](const std::string& name, const std::string& visitText) {
        auto visit = dir.Write(name + ".json", visitText);
        return RunGuide({"--remote-config", configUrl, "--ca-file", tls + "/cert.pem", "--visit", visit.string(),
                         "--demo-dir", build_paths::kDemoDir, "--data-dir", (dir / ("data-" + name)).string()},
                        guide_test::kWholeVisitSeconds);
    };

    // Both roles up: the catalog, the AR content and the database come from the museum's server.
    GuideRun inMuseum = play("in-museum", OperatorVisit("in-museum", true, "[FCD] Ping result received: Available",
                                                        "[FCD] Catalog successfully loaded"));
    ASSERT_EQ(inMuseum.status, 0) << inMuseum.output;
    EXPECT_NE(inMuseum.output.find("[Content] Downloading the bundle ar_main.bundle from " + localAddress),
              std::string::npos)
        << inMuseum.output;
    EXPECT_NE(inMuseum.output.find("DatabaseManager initialized (" + localAddress + ")"), std::string::npos)
        << inMuseum.output;
    EXPECT_NE(inMuseum.output.find("[HOST] the visit expects the local server up: the museum's own servers"),
              std::string::npos)
        << inMuseum.output;
    EXPECT_EQ(inMuseum.output.find("[HOST] the local server answers"), std::string::npos) << "no demo servers";
    EXPECT_FALSE(fs::exists(dir / "data-in-museum" / "servers"));

    // The museum's server down: the cloud's content-delivery host serves the catalog and content,
    // the cloud the database, with the key the configuration gave.
    EXPECT_EQ(local->Stop(), 0);
    local.reset();
    GuideRun outside = play("outside", OperatorVisit("outside", false, "[FCD] Ping result received: Unavailable",
                                                     "[FCD] Failed to load catalog from local server, trying remote"));
    ASSERT_EQ(outside.status, 0) << outside.output;
    EXPECT_NE(outside.output.find("[Content] Downloading the bundle ar_main.bundle from https://brodec-museum.cdn.test/"),
              std::string::npos)
        << outside.output;
    EXPECT_NE(outside.output.find("DatabaseManager initialized (https://127.0.0.1:" + std::to_string(cloud.port()) + ")"),
              std::string::npos)
        << outside.output;
    EXPECT_NE(cloud.Log().find("\"POST /find\" 200"), std::string::npos) << cloud.Log();
    EXPECT_EQ(cloud.Log().find("refused"), std::string::npos) << cloud.Log();
    EXPECT_EQ(cloud.Stop(), 0);
}

TEST(OperatorServersTest, RemoteConfigWithoutTheCertificateFailsTheConfigurationAndRefusesServerSteps) {
    museum_test::ScratchDir dir("operator-servers");
    const std::string tls = (dir / "tls").string();
    ASSERT_EQ(museum_test::RunTool({"make-cert", "--out", tls, "127.0.0.1"}).exitCode, 0);
    museum_test::ServerProcess cloud(dir.path(), {"--role", "cloud", "--db", (dir / "m.db").string(), "--import-dir",
                                                  dir.path().string(), "--data", build_paths::kDemoDir, "--tls-cert",
                                                  tls + "/cert.pem", "--tls-key", tls + "/key.pem"});
    std::string error;
    ASSERT_TRUE(cloud.Start(error)) << error;
    const std::string configUrl = "https://127.0.0.1:" + std::to_string(cloud.port()) + "/remote-config";
    // The system's trust store does not know the test certificate: the configuration fails, and
    // the start scene shows its error page.
    auto untrusted = dir.Write("untrusted.json", R"({"format": "museum-guide-visit/1", "name": "untrusted",
        "steps": [{"waitForLog": "[RemoteConfig] Initialization failed: ", "timeout": 30},
                  {"waitForObject": {"path": "Init:InitCanvas/Pages/InitErrorBlob", "shown": true}, "timeout": 5}]})");
    GuideRun run = RunGuide({"--remote-config", configUrl, "--visit", untrusted.string(), "--demo-dir",
                             build_paths::kDemoDir, "--data-dir", (dir / "data").string()});
    EXPECT_EQ(run.status, 0) << run.output;

    // The operator's servers are not the host's to stop, start or fault during a visit.
    auto stop = dir.Write("stop.json", R"({"format": "museum-guide-visit/1", "name": "stop",
        "steps": [{"server": {"role": "local", "up": false}}]})");
    GuideRun refused = RunGuide({"--remote-config", configUrl, "--ca-file", tls + "/cert.pem", "--visit",
                                 stop.string(), "--demo-dir", build_paths::kDemoDir, "--data-dir",
                                 (dir / "data").string()});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("the servers are the museum's own and the host cannot stop them"), std::string::npos)
        << refused.output;

    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--ca-file", "x.pem"}, "guide: --ca-file goes with --remote-config"},
             {{"--remote-config", "ftp://x/remote-config"}, "guide: --remote-config needs an http:// or https:// URL"}}) {
        GuideRun bad = RunGuide(args);
        EXPECT_EQ(bad.status, 2) << bad.output;
        EXPECT_EQ(bad.output.rfind(message, 0), 0u) << bad.output;
    }
    EXPECT_EQ(cloud.Stop(), 0);
}

}  // namespace
