// The reticles over followed QR codes: one per visible code up to MaxReticles, the active one
// nearest the screen centre, the QRCode context following the active code, sizes and pixel
// multipliers, a selected code without a reticle, taps on a reticle or the confirm overlay, and no
// reticles while power saving has stopped AR.

#include "app/ar/UI_ReticlesManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ar/ARManager.h"
#include "app/ar/UI_Reticle.h"
#include "app/data/DatabaseManager.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DI.h"
#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/Page.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRContentManager.h"
#include "app/qr/QRManager.h"
#include "app/scenes/SceneKit.h"
#include "app/startup/ContextManager.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

using QRHarbor::QRMarkerInfo;

// Builds the two scenes the manager works across: Main with the camera, the markers and the
// content manager, and UI with the canvas, the confirm page, the reticles and the contexts. Most
// tests create codes with Marker, hand them over with ShowReticles(All()) and check the reticles
// by index. No tracker or power saving exists here, so only the last test, which adds them, gets
// its reticles from the manager's own frames.
class ReticlesTest : public test::EngineFixture {
protected:
    void Build(int maxReticles) {
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("AR");
            root.Add<DatabaseManager>();
            root.Add<DependencyFiller>().SCOPE = "Main";
            contents = &root.CreateChild("QRContentManager").Add<QRHarbor::QRContentManager>();
            auto& cameraObject = s.Object("Main Camera");
            camera = &cameraObject.Add<eng::Camera>();
            markersRoot = &s.Object("Markers");
        });
        engine->Scenes().Define("UI", [this, maxReticles](eng::SceneBuilder& s) {
            auto& canvas = s.Object("Canvas");
            canvas.Add<eng::Canvas>();
            canvas.Add<eng::RectTransform>();
            confirm = &SceneKit::AddPage(canvas, "QRConfirm");
            auto& reticles = SceneKit::UiObject(canvas, "Reticles");
            manager = &reticles.Add<UI_ReticlesManager>();
            // Set while the scene is being built, so that it is in place before Build's first
            // Step. Afterwards the tests expect AllReticles to hold exactly this many, however
            // many codes are followed.
            manager->MaxReticles = maxReticles;
            manager->ReticleParent = reticles.GetComponent<eng::RectTransform>();
            manager->ConfirmOverlay = confirm;
            manager->ReticlePrefab = [](eng::SceneObject& parent) -> UI_Reticle& {
                auto& object = SceneKit::UiObject(parent, "Reticle");
                auto& rect = *object.GetComponent<eng::RectTransform>();
                // With both anchors in the parent's bottom left corner, anchoredPosition counts
                // from that corner and can be compared directly with the camera's screen points.
                rect.anchorMin = rect.anchorMax = {0, 0};
                auto& image = object.Add<eng::UIImage>();
                auto& reticle = object.Add<UI_Reticle>();
                reticle.Reticle = &image;
                // Without a movement time a reticle is at its place at once, so the tests can
                // check size and position right after ShowReticles without stepping.
                reticle.movementDuration = 0;
                // The handler reaches the reticle through a Ref and does nothing when that yields
                // null, so it does not rely on a raw reference staying valid.
                eng::Ref<UI_Reticle> self(&reticle);
                object.Add<eng::Button>().onClick.Add(reticle, [self] {
                    if (auto* r = self.Get()) r->OnConfirmButtonClicked();
                });
                return reticle;
            };
            auto& provider = canvas.Add<ContextManagerReferenceProvider>();
            // The confirm page serves as the UI of the QRCode context, so the same page is both
            // the manager's overlay and what the context manager shows for an active code.
            provider.contextUIs.push_back(UIContext{UIContextType::QRCode, confirm, false, true});
            canvas.Add<DependencyFiller>().SCOPE = "UI";
            contexts = &canvas.CreateChild("Contexts").Add<ContextManager>();
        });
        engine->Scenes().LoadScene("Main");
        engine->Scenes().LoadScene("UI");
        // The camera and the content manager live in the other scene and are only filled in by its
        // builder, so they are connected by hand once both scenes are loaded and before the first
        // frame runs.
        manager->MainCamera = camera;
        manager->QRContentManager = contents;
        contents->OnQRSelected.Add([this](const std::string& text) { selected.push_back(text); });
        Step(2);
    }

    // A followed code `text` with its object at `position`, `width` metres wide.
    QRMarkerInfo& Marker(const std::string& text, eng::Vector3 position, float width = 0.2f) {
        // Each marker has its own allocation, so the reference returned here stays valid when
        // later markers make the vector grow.
        auto& marker = *markers.emplace_back(std::make_unique<QRMarkerInfo>(text, 4));
        auto& object = markersRoot->CreateChild(text);
        object.GetTransform().localPosition = position;
        // The width is given both as the object's scale and in the marker, and the two have to
        // agree.
        object.GetTransform().localScale = {width, width, width};
        marker.object = &object;
        marker.width = width;
        return marker;
    }
    // The pointers are only good until markers is changed, so the list is collected anew for each
    // ShowReticles call.
    std::vector<const QRMarkerInfo*> All() const {
        std::vector<const QRMarkerInfo*> all;
        for (const auto& m : markers) all.push_back(m.get());
        return all;
    }
    UI_Reticle& Reticle(std::size_t i) { return *manager->AllReticles.at(i); }
    bool On(std::size_t i) { return Reticle(i).GetSceneObject().ActiveSelf(); }
    eng::RectTransform& Rect(std::size_t i) { return *Reticle(i).GetSceneObject().GetComponent<eng::RectTransform>(); }

    std::vector<std::unique_ptr<QRMarkerInfo>> markers;
    std::vector<std::string> selected;
    eng::Camera* camera = nullptr;
    eng::SceneObject* markersRoot = nullptr;
    QRHarbor::QRContentManager* contents = nullptr;
    UI_ReticlesManager* manager = nullptr;
    ContextManager* contexts = nullptr;
    Kit::UI::Page* confirm = nullptr;
};

TEST_F(ReticlesTest, ReticlesAreNamedForTapsAndStartOff) {
    Build(3);
    ASSERT_EQ(manager->AllReticles.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Reticle(i).GetSceneObject().Name(), "Reticle " + std::to_string(i));
        EXPECT_FALSE(On(i));
    }
    // Taps address an object by its path, so the number in the name is what lets a test hit one
    // particular reticle.
    EXPECT_EQ(eng::PointerInput::FindByPath(*engine, "Canvas/Reticles/Reticle 2"), &Reticle(2).GetSceneObject());
}

TEST_F(ReticlesTest, MoreMarkersThanReticlesLeaveTheExtraOnesWithout) {
    Build(2);
    Marker("code-a", {-0.3f, 0, 2});
    Marker("code-b", {0.05f, 0, 2});
    Marker("code-c", {0.3f, 0, 2});
    // Reticles are handed out in list order: code-a and code-b take the two there are, and code-c
    // goes without. All three are 2 m ahead, so code-b, only 0.05 m off the centre line against
    // 0.3 m for the others, is the active one.
    manager->ShowReticles(All());
    EXPECT_TRUE(On(0));
    EXPECT_TRUE(On(1));
    EXPECT_EQ(manager->AllReticles.size(), 2u);
    ASSERT_TRUE(Reticle(0).marker && Reticle(1).marker);
    EXPECT_EQ(Reticle(0).marker->content, "code-a");
    EXPECT_EQ(Reticle(1).marker->content, "code-b");
    // The active code is the one nearest the screen centre, also when it has no reticle.
    ASSERT_TRUE(manager->activeMarker);
    EXPECT_EQ(manager->activeMarker->content, "code-b");
    EXPECT_EQ(Reticle(1).Reticle->color, Reticle(1).OnColor);
    EXPECT_EQ(Reticle(0).Reticle->color, Reticle(0).OffColor);

    // Fewer markers turn the spare reticles off.
    markers.pop_back();
    // The pop drops code-c and this drops code-a. The remaining code-b is now first in the list,
    // so it moves from reticle 1 to reticle 0.
    markers.erase(markers.begin());
    manager->ShowReticles(All());
    EXPECT_TRUE(On(0));
    EXPECT_FALSE(On(1));
}

TEST_F(ReticlesTest, ReticleSizeAndMultiplierFollowTheApparentSize) {
    Build(1);
    // ReticleScale = 100000 / 60 * width / depth.
    struct Case {
        float width, depth, size, multiplier;
    };
    // Row two: 100000 / 60 * 0.06 / 1 = 100 px, a quarter of the way from 80 to 160, so the
    // multiplier is 18 - 2 = 16. Row three: 333.3 px lies above 160, where the size is used as it
    // is and the multiplier stays at 10.
    const Case cases[] = {
        {0.2f, 20, 80, 18},    // 16.7 px: drawn at 80 with multiplier 18
        {0.06f, 1, 100, 16},   // between 80 and 160: 18 + 0.25 * (10 - 18)
        {0.2f, 1, 333.333f, 10},
    };
    for (const auto& c : cases) {
        // This drops the marker but leaves its object under Markers. That does not disturb the
        // next case, because ShowReticles works from the list it is given.
        markers.clear();
        Marker("code", {0, 0, c.depth}, c.width);
        manager->ShowReticles(All());
        ASSERT_TRUE(On(0));
        EXPECT_NEAR(Rect(0).sizeDelta.x, c.size, 0.01f) << c.width << " at " << c.depth;
        EXPECT_NEAR(Rect(0).sizeDelta.y, c.size, 0.01f);
        EXPECT_NEAR(Reticle(0).Reticle->pixelsPerUnitMultiplier, c.multiplier, 0.001f);
        // On the code's screen point.
        auto screen = camera->WorldToScreenPoint({0, 0, c.depth});
        EXPECT_NEAR(Rect(0).anchoredPosition.x, screen.x, 0.01f);
        EXPECT_NEAR(Rect(0).anchoredPosition.y, screen.y, 0.01f);
    }
    // A depth of zero would make the division infinite, or not a number when the width is zero
    // too, so both have to come out as 0.
    EXPECT_EQ(manager->ReticleScale(0.2f, 0), 0.0f);
    EXPECT_EQ(manager->ReticleScale(0, 0), 0.0f);
}

TEST_F(ReticlesTest, CodeBehindTheCameraHasNoReticle) {
    Build(2);
    Marker("behind", {0, 0, -2});
    Marker("ahead", {0.4f, 0, 2});
    manager->ShowReticles(All());
    // A reticle belongs to a place in the list, not to the next visible code: the first stays off
    // for the code behind, and the second code keeps the second reticle.
    EXPECT_FALSE(On(0));
    EXPECT_TRUE(On(1));
    ASSERT_TRUE(manager->activeMarker);
    // The code behind lies exactly on the camera's axis, so by distance from the centre alone it
    // would win. It has to be left out before the nearest one is picked.
    EXPECT_EQ(manager->activeMarker->content, "ahead");
}

TEST_F(ReticlesTest, QRCodeContextFollowsTheActiveCode) {
    Build(2);
    Marker("code-a", {0, 0, 2});
    manager->ShowReticles(All());
    EXPECT_TRUE(contexts->IsVisible(UIContextType::QRCode));
    EXPECT_TRUE(log->Contains("Trying to show context - QRCode"));

    // The same active code again: no new show.
    log->Clear();
    // The context is already visible, so the log line is what would give away a second show.
    manager->ShowReticles(All());
    EXPECT_FALSE(log->Contains("Trying to show context - QRCode"));

    markers.clear();
    manager->ShowReticles(All());
    EXPECT_FALSE(contexts->IsVisible(UIContextType::QRCode));
    EXPECT_FALSE(manager->activeMarker);
}

TEST_F(ReticlesTest, OpenCodeGetsNoReticleAndHidesTheContext) {
    Build(2);
    Marker("code-a", {0, 0, 2});
    Marker("code-b", {0.5f, 0, 2});
    // Set directly, so that code-a counts as the open content without going through a tap.
    contents->CurrentContent = std::make_shared<QRHarbor::QRContent>("code-a");
    EXPECT_TRUE(manager->IsMarkerSelected(*markers[0]));
    EXPECT_FALSE(manager->IsMarkerSelected(*markers[1]));
    manager->ShowReticles(All());
    EXPECT_FALSE(On(0));
    EXPECT_TRUE(On(1));
    // The context stays hidden although code-b still has a reticle: the open code-a is the one
    // nearest the centre.
    EXPECT_FALSE(contexts->IsVisible(UIContextType::QRCode));
}

TEST_F(ReticlesTest, TappingAReticleOrTheConfirmButtonSelectsItsCode) {
    Build(2);
    Marker("https://brodec.example/qr/A1", {0, 0, 2});
    Marker("https://brodec.example/qr/B2", {0.4f, 0.2f, 2});
    manager->ShowReticles(All());
    ASSERT_TRUE(On(1));
    // The tapped code is the one away from the centre, so this shows that a tap selects the
    // reticle's own code and not the active one.
    ASSERT_TRUE(eng::PointerInput::Get().TapPath("Canvas/Reticles/Reticle 1"));
    Step();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], "https://brodec.example/qr/B2");

    confirm->Show();
    RunFor(0.5);
    // A click on the overlay selects the active code, which is A1 in the centre, and not B2 that
    // was tapped before. It also has to hide the overlay, which takes a moment to fade.
    manager->OnClick();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "QR - Click"));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[1], "https://brodec.example/qr/A1");
    RunFor(0.5);
    EXPECT_LT(confirm->canvasGroup->alpha, 0.01f);
}

TEST_F(ReticlesTest, EachFrameShowsTheVisibleCodesOnlyWhilePowerSavingIsOff) {
    Build(2);
    // The AR scene's tracking and power saving, joining after the UI: both come through the
    // registry (power saving registers itself on its first frame).
    auto& root = contents->GetSceneObject().GetScene()->CreateRoot("Tracking");
    auto& tracker = root.Add<QRHarbor::NewQRCodeTracker>();
    tracker.SetEnabled(false);  // the test plays the tracker
    auto& qrManager = root.Add<QRHarbor::QRManager>();
    qrManager.qrTracker = &tracker;
    qrManager.MainCamera = camera;
    // The QR manager is put into the registry by hand, unlike the power saving manager, which adds
    // itself. Both must be there before the reticles manager can find them.
    DI::AddToRegistry(qrManager);
    auto& ar = root.Add<ARManager>();
    auto& saving = root.Add<PowerSavingManager>();
    saving.ARManager = &ar;  // no context manager: scanning stays allowed, only power saving gates
    auto& followed = Marker("code-a", {0, 0, 2});
    followed.pose.position = {0, 0, 2};  // the tracker's pose of the code decides whether it is in view
    tracker.activeQRCodes["code-a"] = followed;
    // From here on the test does not call ShowReticles. The manager updates the reticles in its
    // own frame, so each change below needs a Step before it can be checked.
    Step(2);
    ASSERT_EQ(manager->PowerSavingManager.Get(), &saving);
    EXPECT_TRUE(On(0));

    // AR is started first, without the delay, so that power saving has a running AR to stop.
    ar.InitializeAR(false);
    saving.TurnOnPowerSaving(true);
    ASSERT_TRUE(saving.SavingEnabled());
    Step();
    // Scanning is still allowed, so the reticle can only have gone off because of power saving.
    EXPECT_TRUE(contexts->ARScanningEnabled());
    EXPECT_FALSE(On(0));

    saving.TurnOffPowerSaving();
    Step();
    EXPECT_TRUE(On(0));
}

}  // namespace
