/*
 * Checks the desktop side of the device services: free disk space, permission answers and
 * analytics events written as JSON lines. Real implementations and scripted replacements are both
 * tried, and the consent answers come from the settings that a service is built with.
 */
#include "engine/native/NativeServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/native/FileAnalyticsService.h"
#include "tests/support/EngineFixture.h"

namespace {

using NativeServicesTest = test::EngineFixture;

// A folder that doesn't exist gives no value rather than 0, so callers can tell an unknown figure
// from a full disk.
TEST_F(NativeServicesTest, FreeSpaceComesFromTheFileSystemOrAScriptedFigure) {
    auto free = eng::NativeServices::Get().Disk().FreeBytes("/tmp");
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(eng::FileSystemDiskSpace().FreeBytes("/no/such/folder").has_value());
    eng::NativeServices::Get().SetDisk(std::make_unique<eng::FixedDiskSpace>(700'000'000));
    EXPECT_EQ(eng::NativeServices::Get().Disk().FreeBytes("/tmp"), 700'000'000u);
}

// Scripted answers are used up one per request: Denied, ShouldAsk, then the default Granted. The
// script is kept per permission, so RECORD_AUDIO gets the default at once, and Requests() counts
// all four.
TEST_F(NativeServicesTest, ScriptedPermissionsAnswerInOrderThenTheDefault) {
    eng::ScriptedPermissionRequester requester(eng::PermissionAnswer::Granted);
    requester.Script("android.permission.CAMERA", {eng::PermissionAnswer::Denied, eng::PermissionAnswer::ShouldAsk});
    EXPECT_EQ(requester.Request("android.permission.CAMERA"), eng::PermissionAnswer::Denied);
    EXPECT_EQ(requester.Request("android.permission.CAMERA"), eng::PermissionAnswer::ShouldAsk);
    EXPECT_EQ(requester.Request("android.permission.CAMERA"), eng::PermissionAnswer::Granted);
    EXPECT_EQ(requester.Request("android.permission.RECORD_AUDIO"), eng::PermissionAnswer::Granted);
    EXPECT_EQ(requester.Requests().size(), 4u);
}

TEST_F(NativeServicesTest, AnalyticsEventsAreJsonLinesWithParametersInOrder) {
    // The process id keeps test processes that run together apart; a leftover file is removed so
    // that the first line read is this test's own.
    auto file = std::filesystem::temp_directory_path() / ("analytics-" + std::to_string(::getpid()) + ".jsonl");
    std::filesystem::remove(file);
    eng::FileAnalyticsService service({file.string(), "", {"consent-a"}, std::nullopt});
    std::vector<std::string> consents;
    service.CheckForRequiredConsents([&](auto& ids) { consents = ids; }, [](auto&) { FAIL(); });
    EXPECT_EQ(consents, std::vector<std::string>{"consent-a"});
    service.RecordEvent("qrOpened", {{"qrContent", std::string("clock")}, {"deviceVolume", 0.5f},
                                     {"usedLocalServer", true}, {"ramAvailable", 4096}});
    service.RecordEvent("arCamPhoto", {{"deviceModel", std::string("Desktop")}});
    std::ifstream in(file);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // ordered_json keeps the keys as written, while plain json would sort them and hide a wrong
    // order. 0.5 is exact in binary, so it prints as 0.5.
    auto event = nlohmann::ordered_json::parse(first);
    EXPECT_EQ(event["name"], "qrOpened");
    EXPECT_EQ(event["params"].dump(), R"({"qrContent":"clock","deviceVolume":0.5,"usedLocalServer":true,"ramAvailable":4096})");
    EXPECT_EQ(nlohmann::json::parse(second)["name"], "arCamPhoto");
    std::filesystem::remove(file);

    // With a failure reason in the settings, the check answers through the second callback and
    // must leave the first alone.
    eng::FileAnalyticsService refusing({"", "", {}, std::string("NoInternet")});
    std::string reason;
    refusing.CheckForRequiredConsents([](auto&) { FAIL(); }, [&](auto& e) { reason = e.reason; });
    EXPECT_EQ(reason, "NoInternet");
}

}  // namespace
