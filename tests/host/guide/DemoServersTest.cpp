/*
 * Runs real museum-server processes through DemoServers and checks over HTTP and TLS how the
 * "local" and "cloud" roles start, stop and fail on purpose. Each test works in a scratch folder
 * and calls Prepare before it brings a role up. SetRole then starts or stops one role, while
 * SetFaults replaces that role's list of injected faults. The order of these two calls matters: a
 * role takes new faults while running only if a list, even an empty one, was set before its start.
 * Failures come back as false with the reason in `error`, whose exact text is part of what is
 * tested.
 */
#include "host/guide/DemoServers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/support/ServerProcess.h"

namespace {

using guidehost::DemoServers;

// The demo's documents served by this build's museum-server, working in `work`/servers.
guidehost::DemoServerSettings DemoSettings(const museum_test::ScratchDir& work) {
    // contentDir keeps its default here; once it names a folder, Prepare insists on packed content
    // in it, as the last test shows.
    guidehost::DemoServerSettings settings;
    settings.serverBinary = museum_test::ServerBinary();
    settings.demoDir = std::filesystem::path(museum_test::SourceDir()) / "demo";
    settings.workDir = work / "servers";
    return settings;
}

TEST(DemoServersTest, RolesServeTheDemoAndKeepTheirPortsAcrossARestart) {
    // Declared before the servers and so destroyed after them, since their working folder lies
    // inside it.
    museum_test::ScratchDir work;
    DemoServers servers(DemoSettings(work));
    std::string error;
    ASSERT_TRUE(servers.Prepare(error)) << error;
    // A role that was never up can be brought down.
    ASSERT_TRUE(servers.SetRole("cloud", false, error)) << error;
    EXPECT_FALSE(servers.IsUp("cloud"));
    ASSERT_TRUE(servers.SetRole("local", true, error)) << error;
    ASSERT_TRUE(servers.SetRole("cloud", true, error)) << error;
    EXPECT_TRUE(servers.IsUp("local"));
    EXPECT_EQ(servers.ProjectId(), "brodec-museum");

    auto local = museum_test::LocalClient(servers.Port("local"));
    auto found = museum_test::PostJson(local, "/find", R"({"collection": "poi_categories", "filter": {}})");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200) << found->body;
    auto documents = museum_test::ParseJson(found->body);
    EXPECT_TRUE(documents.is_array() && !documents.empty()) << found->body;

    // The cloud's configuration names the local server by the address the host chose for it.
    auto cloud = museum_test::TlsClient("localhost", servers.Port("cloud"), servers.CaFile().string());
    auto config = cloud->Get("/remote-config");
    ASSERT_TRUE(config) << httplib::to_string(config.error());
    EXPECT_NE(config->body.find(servers.LocalAddress()), std::string::npos) << config->body;

    // Noted before the stop, to compare with the port after the restart. The client made above is
    // bound to this port and is used again without being rebuilt.
    int port = servers.Port("local");
    ASSERT_TRUE(servers.SetRole("local", false, error)) << error;
    EXPECT_FALSE(servers.IsUp("local"));
    // A false result means that no response came at all, unlike an error status, which is still a
    // response.
    EXPECT_FALSE(museum_test::PostJson(local, "/find", R"({"collection": "poi_categories", "filter": {}})"));
    ASSERT_TRUE(servers.SetRole("local", true, error)) << error;
    EXPECT_EQ(servers.Port("local"), port);
    EXPECT_TRUE(museum_test::PostJson(local, "/find", R"({"collection": "poi_categories", "filter": {}})"));

    EXPECT_FALSE(servers.SetRole("moon", true, error));
    EXPECT_EQ(error, "no server role \"moon\"");
}

TEST(DemoServersTest, FaultsApplyAtOnceComeAndGoAndSurviveARestart) {
    museum_test::ScratchDir work;
    DemoServers servers(DemoSettings(work));
    std::string error;
    ASSERT_TRUE(servers.Prepare(error)) << error;

    guidehost::ServerFault unavailable;
    unavailable.method = "POST";
    unavailable.path = "/find";
    unavailable.status = 503;
    unavailable.body = R"({"error": "maintenance"})";
    // No method is set, and the path ends in a wildcard that covers "/find". The connection is
    // dropped instead of answered, so no status is given.
    guidehost::ServerFault once;
    once.path = "/fi*";
    once.drop = true;
    once.times = 1;
    const std::string query = R"({"collection": "poi_categories", "filter": {}})";

    // Faults set before the start are there from the first request on.
    ASSERT_TRUE(servers.SetFaults("local", {unavailable}, error)) << error;
    ASSERT_TRUE(servers.SetRole("local", true, error)) << error;
    auto local = museum_test::LocalClient(servers.Port("local"));
    auto refused = museum_test::PostJson(local, "/find", query);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body, R"({"error": "maintenance"})");

    // A new list replaces the old one at once; a fault with a count is used up.
    ASSERT_TRUE(servers.SetFaults("local", {once}, error)) << error;
    EXPECT_FALSE(museum_test::PostJson(local, "/find", query));
    // The same request now succeeds, which shows two things: the single drop is used up, and the
    // earlier 503 fault went away with the old list.
    auto found = museum_test::PostJson(local, "/find", query);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200) << found->body;

    // A restart installs the current list again.
    ASSERT_TRUE(servers.SetFaults("local", {unavailable}, error)) << error;
    // The new process knows nothing of what the old one was told, so the 503 after the restart
    // proves that the list is kept on the host's side and handed over again.
    ASSERT_TRUE(servers.SetRole("local", false, error)) << error;
    ASSERT_TRUE(servers.SetRole("local", true, error)) << error;
    auto again = museum_test::PostJson(local, "/find", query);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 503);
    ASSERT_TRUE(servers.SetFaults("local", {}, error)) << error;
    // An empty list clears the faults of a running server without another restart.
    auto cleared = museum_test::PostJson(local, "/find", query);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, 200);

    // The cloud role takes its faults over TLS the same way.
    ASSERT_TRUE(servers.SetFaults("cloud", {}, error)) << error;
    // The empty list set just before is not idle: it makes the role start with its fault hooks,
    // without which the SetFaults call below would be refused.
    ASSERT_TRUE(servers.SetRole("cloud", true, error)) << error;
    guidehost::ServerFault configDown;
    configDown.path = "/remote-config";
    configDown.status = 500;
    ASSERT_TRUE(servers.SetFaults("cloud", {configDown}, error)) << error;
    auto cloud = museum_test::TlsClient("localhost", servers.Port("cloud"), servers.CaFile().string());
    auto config = cloud->Get("/remote-config");
    ASSERT_TRUE(config) << httplib::to_string(config.error());
    EXPECT_EQ(config->status, 500);
}

TEST(DemoServersTest, ARoleStartedWithoutFaultsCannotTakeThemLater) {
    museum_test::ScratchDir work;
    // The third value is contentDir, left empty. SetFaults is deliberately not called before the
    // start, so the local server comes up without hooks.
    DemoServers servers({museum_test::ServerBinary(), std::filesystem::path(museum_test::SourceDir()) / "demo", {},
                         work / "servers", {}});
    std::string error;
    ASSERT_TRUE(servers.Prepare(error)) << error;
    ASSERT_TRUE(servers.SetRole("local", true, error)) << error;
    guidehost::ServerFault fault;
    fault.path = "/find";
    fault.drop = true;
    EXPECT_FALSE(servers.SetFaults("local", {fault}, error));
    EXPECT_EQ(error, "the local server runs without fault hooks: its faults must be set before it starts");
    // An unknown role is refused by name here too, with the same text as SetRole gives.
    EXPECT_FALSE(servers.SetFaults("moon", {fault}, error));
    EXPECT_EQ(error, "no server role \"moon\"");
    // The server's own limits and names are what the list carries.
    fault.delaySeconds = 0.0001;
    fault.times = 2;
    // The delay of 0.0001 s is 0.1 ms, but the list carries whole milliseconds, so it is raised to
    // 1 instead of vanishing as 0. Fields that were not set, such as the method and the status,
    // are left out. The call is static and needs no running server.
    EXPECT_EQ(DemoServers::HookList({fault}).dump(),
              R"([{"delayMs":1,"drop":true,"path":"/find","times":2}])");
}

TEST(DemoServersTest, AMissingDemoOrProgramIsAClearError) {
    museum_test::ScratchDir work;
    std::string error;
    DemoServers noDemo({.serverBinary = museum_test::ServerBinary(), .demoDir = work / "nothing", .workDir = work / "servers"});
    // The demo documents are looked for in the "db" folder below demoDir, and the message names
    // that full path.
    EXPECT_FALSE(noDemo.Prepare(error));
    EXPECT_EQ(error, "no demo documents in " + (work / "nothing" / "db").string());

    DemoServers noProgram({.serverBinary = (work / "no-such-program").string(),
                           .demoDir = std::filesystem::path(museum_test::SourceDir()) / "demo",
                           .workDir = work / "servers"});
    // The demo folder is valid here, so Prepare gets as far as the certificate, which cannot be
    // made without the server program. Only part of the message is compared.
    EXPECT_FALSE(noProgram.Prepare(error));
    EXPECT_NE(error.find("the certificate could not be made"), std::string::npos) << error;

    DemoServers noContent({.serverBinary = museum_test::ServerBinary(),
                           .demoDir = std::filesystem::path(museum_test::SourceDir()) / "demo",
                           .contentDir = work / "unpacked",
                           .workDir = work / "servers"});
    // Program and demo are both good in this case, which leaves the absent "local" folder below
    // contentDir as the only reason to fail.
    EXPECT_FALSE(noContent.Prepare(error));
    EXPECT_EQ(error, "no packed content in " + (work / "unpacked" / "local").string() +
                         " (the build packs the demo content; see --content-dir)");
}

}  // namespace
