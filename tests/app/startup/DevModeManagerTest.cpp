// The developer mode: the panel made from its template on first use and hidden on the first
// frame, opened by the exact developer code selected through the QR content manager, closed by
// its close control, whose manager may come from a scene loaded later.

#include "app/startup/DevModeManager.h"

#include <gtest/gtest.h>

#include "app/data/DatabaseManager.h"
#include "app/foundation/DependencyFiller.h"
#include "app/qr/QRContentManager.h"
#include "app/startup/CloseDevMode.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

// The code ends in mixed-case letters and a digit, which lets the cases below vary its case and
// its length.
constexpr const char* kDevCode = "https://brodec.example/dev/Panel-7F";

class DevModeManagerTest : public test::EngineFixture {
protected:
    // The template has to be parsed before the scene is loaded, because the builder hands it to
    // the provider. Two frames then run, so the tests start with the panel already hidden.
    void SetUp() override {
        auto parsed = eng::ObjectTemplate::Parse("dev/panel", R"({"version": 1, "root": {"name": "DevPanel"}})");
        ASSERT_TRUE(parsed);
        panelTemplate = parsed.value;
        // The builder runs on each load of Main and overwrites provider, qr and dev. These
        // pointers are valid only while the latest Main is loaded; after an unload they must not
        // be used until Main has been loaded again.
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("AR");
            root.Add<DependencyFiller>().SCOPE = "Main";
            root.Add<DatabaseManager>();
            provider = &root.Add<DevModeManagerProvider>();
            provider->devModePrefab = panelTemplate;
            qr = &root.CreateChild("QR").Add<QRHarbor::QRContentManager>();
            dev = &root.CreateChild("DevMode").Add<DevModeManager>();
            // This link is how a selection reaches the manager: the tests call SelectText on qr
            // and then look at dev.
            dev->qrContentManager = qr;
            dev->devModeQRCode = kDevCode;
        });
        engine->Scenes().LoadScene("Main");
        Step(2);
    }
    // Asking can itself create the panel, since the provider makes it on first use and hands back
    // the same object afterwards.
    eng::SceneObject* Panel() { return provider->DevModeContent(); }

    std::shared_ptr<eng::ObjectTemplate> panelTemplate;
    DevModeManagerProvider* provider = nullptr;
    QRHarbor::QRContentManager* qr = nullptr;
    DevModeManager* dev = nullptr;
};

TEST_F(DevModeManagerTest, ThePanelIsMadeOnceUnderTheProviderAndHiddenOnTheFirstFrame) {
    auto* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Name(), "DevPanel");
    EXPECT_EQ(panel->Parent(), &provider->GetSceneObject());
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(Panel(), panel) << "made once";
    EXPECT_EQ(provider->GetSceneObject().ChildCount(), 3u);  // QR, DevMode, the panel
}

struct CodeCase {
    const char* name;
    std::string text;
    // Expected both of the manager's own state and of the panel's active flag, so the two cannot
    // drift apart unnoticed.
    bool opens;
};

class DevModeCodeTest : public DevModeManagerTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(DevModeCodeTest, OnlyTheExactDeveloperCodeOpensThePanel) {
    qr->SelectText(GetParam().text);
    EXPECT_EQ(dev->IsOpen(), GetParam().opens);
    EXPECT_EQ(Panel()->ActiveSelf(), GetParam().opens);
}

// The near misses differ from the code in one way each, so a comparison that ignored case, trimmed
// blanks or accepted a shared beginning would fail one of them.
INSTANTIATE_TEST_SUITE_P(Codes, DevModeCodeTest,
                         ::testing::Values(CodeCase{"Exact", kDevCode, true},
                                           CodeCase{"OtherCase", "https://brodec.example/dev/panel-7f", false},
                                           CodeCase{"TrailingSpace", std::string(kDevCode) + " ", false},
                                           CodeCase{"Prefix", "https://brodec.example/dev/Panel-7", false},
                                           CodeCase{"Empty", "", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DevModeManagerTest, ADisabledManagerDoesNotListenAndTheCloseControlClosesThePanel) {
    // The same selection is made twice and only the enabled manager reacts, which shows that
    // enabling makes it listen again.
    dev->SetEnabled(false);
    qr->SelectText(kDevCode);
    EXPECT_FALSE(dev->IsOpen());
    dev->SetEnabled(true);
    qr->SelectText(kDevCode);
    ASSERT_TRUE(dev->IsOpen());

    // The close control sits in a scene loaded later; its manager is promised.
    auto& close = engine->Scenes().GetSceneByName("Main")->CreateRoot("Close").Add<CloseDevMode>();
    close.CloseWindow();
    EXPECT_FALSE(dev->IsOpen());
}

TEST_F(DevModeManagerTest, ACloseControlWaitsForItsManagerFromASceneLoadedLater) {
    engine->Scenes().Define("Other", [](eng::SceneBuilder& s) { s.Object("Close").Add<CloseDevMode>(); });
    // Main has to be gone before Other is loaded, otherwise the control would find the old manager
    // at once. The unload is asynchronous, hence the frame after it.
    engine->Scenes().UnloadSceneAsync("Main");
    Step();
    auto& scene = engine->Scenes().LoadScene("Other");
    Step();
    auto* close = scene.Root(0).GetComponent<CloseDevMode>();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->devModeManager);
    close->CloseWindow();  // nothing to close yet, nothing breaks

    engine->Scenes().LoadScene("Main");
    Step(2);
    ASSERT_TRUE(close->devModeManager) << "filled when the AR scene registered its manager";
    // Loading Main again ran the builder, so qr and dev now point at the new scene's objects and
    // not at those used in SetUp.
    qr->SelectText(kDevCode);
    ASSERT_TRUE(dev->IsOpen());
    close->CloseWindow();
    EXPECT_FALSE(dev->IsOpen());
}

}  // namespace
