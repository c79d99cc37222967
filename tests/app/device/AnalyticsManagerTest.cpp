/*
 * Runs the analytics manager inside a small scene and checks which events reach a file, and with
 * which parameters. Start() puts in a fake remote configuration service and an analytics service
 * that writes to that file, fixes the device data, and only then loads the scene, because the
 * outcome of the start decides whether events are accepted. The tests log through static calls and
 * read the file back as JSON. A start that is refused or fails leaves no instance, and each later
 * call only adds a log line.
 */
#include "app/device/AnalyticsManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/native/FileAnalyticsService.h"
#include "engine/native/NativeServices.h"
#include "engine/services/FakeRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"

namespace {

using Availability = FlexibleContentDelivery::ServerAvailability;

// Holds the scene's components and the scratch file that the analytics service writes to. Each
// test calls Start() itself, because the outcome of the consent check is part of what it tests.
class AnalyticsManagerTest : public test::EngineFixture {
protected:
    // Starts a manager with a consent check that passes (no `refusal`) or fails with it.
    void Start(std::optional<std::string> refusal = std::nullopt, std::string servicesError = "") {
        // The fake is set up before it is moved into the system. An empty `servicesError` means
        // the cloud services start normally.
        auto fake = std::make_unique<eng::FakeRemoteConfigService>();
        fake->servicesError = servicesError;
        engine->System<eng::RemoteConfigSystem>().SetService(std::move(fake));
        engine->System<eng::NativeServices>().SetAnalytics(std::make_unique<eng::FileAnalyticsService>(
            eng::FileAnalyticsSettings{events.string(), "", {"analytics", "personalisation"}, refusal}));
        auto& platform = engine->GetPlatform();
        // Fixed values, so the parameters in the events do not depend on the machine that runs the
        // test.
        platform.deviceModel = "Pixel Test";
        platform.operatingSystem = "Android 14";
        platform.systemMemoryMegabytes = 7800;
        engine->Scenes().Define("Init", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("Services");
            delivery = &root.Add<FlexibleContentDelivery>();
            manager = &root.Add<AnalyticsManager>();
            manager->contentDelivery = delivery;
        });
        engine->Scenes().LoadScene("Init");
        // By the end of these steps the consent check has passed or failed, so the tests can log
        // straight away.
        Step(3);
    }
    // Reads the whole file again on every call, one JSON object per line. If nothing was ever
    // written and the file does not exist, the loop finds no line and the list is empty.
    std::vector<nlohmann::json> Events() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(events);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Has to stay declared before `events`, which is built from it: members are initialised in the
    // order of their declaration.
    museum_test::ScratchDir dir;
    std::filesystem::path events = dir / "analytics.jsonl";
    FlexibleContentDelivery* delivery = nullptr;
    AnalyticsManager* manager = nullptr;
};

TEST_F(AnalyticsManagerTest, EventsCarryTheirParametersInOrder) {
    Start();
    EXPECT_TRUE(log->Contains("Consent Identifiers: analytics, personalisation"));
    ASSERT_EQ(AnalyticsManager::Instance().Get(), manager);
    delivery->localServerAvailability = Availability::Available;
    // 0.5 and the 12.5 below are exact in binary, so they pass through float and JSON unchanged
    // and can be compared for equality.
    engine->System<eng::NativeServices>().SetMasterVolume(0.5f);
    AnalyticsManager::LogQROpened("qr_founding_charter");
    AnalyticsManager::LogARCamVideo(12.5f);
    AnalyticsManager::LogARExperienceScanned("orloj");
    auto all = Events();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["name"], "qrOpened");
    EXPECT_EQ(all[0]["params"]["usedLocalServer"], true);
    EXPECT_EQ(all[0]["params"]["deviceModel"], "Pixel Test");
    EXPECT_EQ(all[0]["params"]["deviceVolume"], 0.5);
    EXPECT_EQ(all[1]["params"]["videoLength"], 12.5);
    EXPECT_EQ(all[2]["params"]["ramAvailable"], 7800);
    EXPECT_EQ(all[2]["params"]["osVersion"], "Android 14");
    EXPECT_TRUE(log->Contains("Analytics log: arExperienceScanned"));
}

// The parameter picks the reason for the failed start: true for a refused consent, false for cloud
// services that do not come up. Both have to end in the same state.
class AnalyticsRefusalTest : public AnalyticsManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnalyticsRefusalTest, ARefusedConsentOrAFailedStartDropsEveryEventWithALine) {
    const bool consentRefused = GetParam();
    if (consentRefused) {
        Start(std::string("NoInternet"));
        EXPECT_TRUE(log->Contains("ConsentCheckException: NoInternet"));
    } else {
        Start(std::nullopt, "the cloud is down");
        EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[Analytics] The cloud services did not start: the cloud is down"));
    }
    // With no instance the static calls have nothing to send through. Each of the two calls below
    // logs the same notice, hence the count of 2.
    EXPECT_EQ(AnalyticsManager::Instance().Get(), nullptr);
    AnalyticsManager::LogQRClosed("qr", 3.0f);
    AnalyticsManager::LogFaceFilterTriggered();
    EXPECT_EQ(log->Count(AnalyticsManager::kNotInitialized), 2);
    EXPECT_TRUE(Events().empty());
}

INSTANTIATE_TEST_SUITE_P(ConsentAndStart, AnalyticsRefusalTest, ::testing::Bool());

TEST_F(AnalyticsManagerTest, FaceFilterEventsCarryTheFilterSelectedAtTheCall) {
    Start();
    auto& streaming = manager->GetSceneObject().Add<ContentStreamingManager>();
    // No filter has been selected yet, so the event carries an empty text. The argument itself
    // does not appear in the event.
    AnalyticsManager::LogFaceFilterUsed("ignored");
    streaming.SetFaceTrackingID("Brodec Hat", false);
    // Selecting the same filter again logs nothing: the file ends up with the two "used" events
    // and a single "faceFilterTriggered" between them.
    streaming.SetFaceTrackingID("Brodec Hat", false);
    AnalyticsManager::LogFaceFilterUsed("ignored");
    auto all = Events();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["params"]["faceFilter"], "");
    EXPECT_EQ(all[1]["name"], "faceFilterTriggered");
    EXPECT_EQ(all[1]["params"]["faceFilter"], "Brodec Hat");
    EXPECT_EQ(all[2]["params"]["faceFilter"], "Brodec Hat");
    streaming.InitContent();
}

}  // namespace
