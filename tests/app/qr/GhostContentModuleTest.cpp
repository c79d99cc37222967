// Ghosts: spawned at the AR camera and glued to the content's code, hidden while that code is
// lost and back at its new place when it is registered again, dismissed once the visitor walks
// away, and a ghost without a commentary.

#include "app/qr/GhostContentModule.h"

#include <gtest/gtest.h>

#include "app/qr/NewQRCodeTracker.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "tests/app/qr/QRContentFixture.h"

namespace qr_test {
namespace {

// The id as the content stores it. Its cleared form is "G3", the last segment, and the tests use
// both because the tracker's table and its events go by the cleared form.
constexpr const char* kGhostId = "https://brodec.example/ghost/G3";

// Fixture in which the tests stand in for the tracker: they fill its table of active codes and
// raise its events by hand, so a code can be found, lost or moved at an exact point without any
// camera picture.
class GhostContentModuleTest : public QRContentFixture {
protected:
    void SetUp() override {
        QRContentFixture::SetUp();
        if (HasFatalFailure()) return;
        BuildAndDownload([this](eng::SceneObject& modules) {
            auto& trackerObject = modules.CreateChild("Tracker");
            tracker = &trackerObject.Add<QRHarbor::NewQRCodeTracker>();
            tracker->SetEnabled(false);  // the test plays the tracker
            camera = &modules.CreateChild("AR Camera");
            ghosts = &modules.Add<QRHarbor::GhostContentModule>();
            ghosts->ghostTemplate = eng::ObjectTemplate::Parse("qr/ghost", R"({"version": 1, "root": {"name": "Ghost"}})").value;
            ghosts->qrCodeTracker = tracker;
            ghosts->arCamera = camera;
            ghosts->audioPlayer = player;
        });
    }
    // A followed code "G3" with an object at `position`.
    eng::SceneObject& FollowCode(eng::Vector3 position) {
        // Position, rotation and scale all differ from those of the camera and of a new object, so
        // a ghost placed on the code can't be mistaken for one left at its default place.
        auto& object = qr->GetSceneObject().GetScene()->CreateRoot("Code G3");
        object.GetTransform().SetPositionAndRotation(position, eng::Quaternion::Euler({0, 90, 0}));
        object.GetTransform().localScale = {2, 2, 2};
        QRHarbor::QRMarkerInfo marker(kGhostId, 40);
        marker.object = &object;
        // Filed under the cleared key while the marker keeps the full id, as a match by clear id
        // expects. The caller keeps the returned object to compare or lose it later.
        tracker->activeQRCodes["G3"] = marker;
        return object;
    }
    // The audio page is the sign that the ghost's content is up, so this helper suits only ghosts
    // with a commentary. On a second call the page may already be there and the wait ends at once.
    void Show() {
        QRHarbor::QRMarkerInfo marker(kGhostId, 40);
        qr->SelectMarker(marker);
        ASSERT_TRUE(RunUntil([&] { return audioPage->canvasGroup->alpha > 0.99f; }))
            << ::testing::PrintToString(log->Texts());
    }
    eng::SceneObject* Ghost() const { return ghosts->ghost.Get(); }

    QRHarbor::NewQRCodeTracker* tracker = nullptr;
    QRHarbor::GhostContentModule* ghosts = nullptr;
    eng::SceneObject* camera = nullptr;
};

TEST_F(GhostContentModuleTest, AGhostAppearsAtTheCameraAndOnItsCodeWithTheCommentary) {
    camera->GetTransform().SetPosition({0.5f, 1.5f, -1});
    Show();
    ASSERT_NE(Ghost(), nullptr);
    // No code is followed yet, so the ghost has only the camera's position to go by.
    EXPECT_EQ(Ghost()->GetTransform().Position(), eng::Vector3(0.5f, 1.5f, -1));
    EXPECT_EQ(player->Clip()->name, "Night Watchman CZ");
    EXPECT_EQ(qr->CurrentContent->id, kGhostId);

    // A second show of the same content while its code is followed: one ghost, on the code.
    auto& code = FollowCode({1, 1, 2});
    // A weak reference turns false when its object is destroyed. A plain pointer would dangle and
    // could not be asked.
    eng::Ref<eng::SceneObject> first(Ghost());
    Show();
    // The replaced ghost gets a frame to disappear, since Show may have returned without running
    // one.
    Step();
    EXPECT_FALSE(first) << "the earlier ghost is replaced";
    ASSERT_NE(Ghost(), nullptr);
    EXPECT_EQ(Ghost()->GetTransform().Position(), code.GetTransform().Position());
    EXPECT_EQ(Ghost()->GetTransform().localScale, eng::Vector3(2, 2, 2));
}

TEST_F(GhostContentModuleTest, TheGhostHidesWhileItsCodeIsLostAndReturnsAtTheCodesNewPlace) {
    auto& code = FollowCode({1, 1, 2});
    Show();
    ASSERT_NE(Ghost(), nullptr);
    // Another code going is none of the ghost's business; the tracker keys codes by cleared content.
    tracker->onCodeLost.Invoke("G33", nullptr);
    // "G33" begins with "G3", so a comparison by prefix would hide the ghost here.
    EXPECT_TRUE(Ghost()->ActiveSelf());
    tracker->onCodeLost.Invoke("G3", &code);
    EXPECT_FALSE(Ghost()->ActiveSelf());

    // A new object, as when the tracker finds the code afresh. The ghost must take the place of
    // the object passed with the event, not of the one it was attached to before.
    auto& again = qr->GetSceneObject().GetScene()->CreateRoot("Code G3 again");
    again.GetTransform().SetPosition({-2, 1, 3});
    tracker->onCodeRegistered.Invoke("G3", &again);
    EXPECT_TRUE(Ghost()->ActiveSelf());
    EXPECT_EQ(Ghost()->GetTransform().Position(), eng::Vector3(-2, 1, 3));
}

TEST_F(GhostContentModuleTest, AVisitorWhoWalksAwayDismissesTheGhostAtTheNextCheckWithOneLogLine) {
    Show();
    ASSERT_NE(Ghost(), nullptr);
    eng::Ref<eng::SceneObject> ghost(Ghost());
    RunFor(0.5);
    EXPECT_TRUE(ghost) << "close by, it stays";
    // The ghost stands where the camera was when it appeared, at the origin, so a camera at z = 7
    // gives the distance 7 of the log line.
    camera->GetTransform().SetPosition({0, 0, 7});
    RunFor(2.0);
    EXPECT_EQ(Count("Ghost is too far -> hide content. Distance : 7"), 1u) << ::testing::PrintToString(log->Texts());
    // Five more seconds cover several further checks. A ghost still being watched would log its
    // distance again, and the count of 1 rules that out.
    RunFor(5);
    EXPECT_EQ(Count("Ghost is too far -> hide content. Distance : 7"), 1u);
    EXPECT_FALSE(ghost);
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio));
    EXPECT_TRUE(log->Contains(std::string(kGhostId) + " is deselected"));
    ASSERT_EQ(EventsNamed("qrClosed").size(), 1u);
    // Listening to the tracker has ended with the ghost.
    EXPECT_EQ(tracker->onCodeLost.Count(), 0u);
}

TEST_F(GhostContentModuleTest, AGhostWithoutACommentaryDoesNotAppear) {
    // Show can't be used, as the audio page never comes. No frame runs before the checks, so the
    // refusal and the deselection must happen within the selection itself.
    qr->SelectText("ghost-silent");
    EXPECT_EQ(Ghost(), nullptr);
    EXPECT_FALSE(qr->CurrentContent);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[GhostContentModule] ghost-silent has no commentary; no ghost appears"));
}

// The steps are tried from the second to the last, and then the first is added beside the last to
// show which one wins.
TEST_F(GhostContentModuleTest, TheFollowedCodeIsFoundByClearIdThenByFullIdThenByItsContent) {
    auto content = Content(kGhostId);
    ASSERT_TRUE(content);
    EXPECT_EQ(ghosts->FindMarker(*content), nullptr);

    QRHarbor::QRMarkerInfo marker(kGhostId, 40);
    tracker->activeQRCodes[kGhostId] = marker;
    // The addresses are compared: the result points into the tracker's own table, so it holds only
    // as long as that entry does.
    EXPECT_EQ(ghosts->FindMarker(*content), &tracker->activeQRCodes[kGhostId]);
    EXPECT_TRUE(log->Contains("Uncleared key in use. marker.content: G3 marker.originalContent: " + std::string(kGhostId) +
                              " content.id:" + kGhostId + " content.clearID:G3"));

    tracker->activeQRCodes.clear();
    // Neither the clear id nor the full id is a key now, so the marker can only be found by the
    // content it carries.
    tracker->activeQRCodes["other"] = marker;
    EXPECT_EQ(ghosts->FindMarker(*content), &tracker->activeQRCodes["other"]);
    EXPECT_TRUE(log->Contains("Marker key/content discrepancy. key: other marker.content: G3 marker.originalContent: " +
                              std::string(kGhostId) + " content.id:" + kGhostId + " content.clearID:G3"));

    // Both entries now fit the content. The one under the clear id must win, though the other is
    // still in the table.
    tracker->activeQRCodes["G3"] = marker;
    EXPECT_EQ(ghosts->FindMarker(*content), &tracker->activeQRCodes["G3"]);
}

}  // namespace
}  // namespace qr_test
