// The bridge to the tracker: which followed codes get a reticle, the context's permission to
// scan copied every frame, scanning switched by the manager, the manager reached through _P,
// and the developer overlay's labels.

#include "app/qr/QRManager.h"

#include <gtest/gtest.h>

#include "app/foundation/InstanceManifest.h"
#include "app/startup/_P.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRManagerTester.h"
#include "app/qr/UnlockPreferenceModule.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "tests/app/qr/QRContentFixture.h"

namespace qr_test {
namespace {

// The fixture builds a tracker, a camera and a manager joined by pointers, and the tests write
// followed codes straight into the tracker's activeQRCodes. The manager reads that map and the
// tracker's scanningEnabled flag when asked for visible markers. Effects that belong to a frame,
// such as the copied permission or the overlay's texts, are checked after a Step. The overlay also
// listens to the tracker's events, which the tests raise by hand.
class QRManagerTest : public QRContentFixture {
protected:
    void SetUp() override {
        QRContentFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the build would go on over a half-made fixture.
        if (HasFatalFailure()) return;
        BuildAndDownload([this](eng::SceneObject& modules) {
            modules.Add<QRHarbor::UnlockPreferenceModule>();
            auto& trackerObject = modules.CreateChild("Tracker");
            tracker = &trackerObject.Add<QRHarbor::NewQRCodeTracker>();
            // This is a separate switch from scanningEnabled: visible markers are still reported
            // while the component is disabled.
            tracker->SetEnabled(false);  // the test plays the tracker
            auto& cameraObject = modules.CreateChild("Camera");
            camera = &cameraObject.Add<eng::Camera>();
            auto& managerObject = modules.CreateChild("QRManager");
            manager = &managerObject.Add<QRHarbor::QRManager>();
            manager->qrTracker = tracker;
            manager->MainCamera = camera;
        });
    }
    // A followed code in front of the camera at `position`, facing it; with an object unless not.
    QRHarbor::QRMarkerInfo& Code(const std::string& text, eng::Vector3 position, bool withObject = true) {
        QRHarbor::QRMarkerInfo marker(text, 40);
        marker.width = 0.12f;
        marker.pose.position = position;
        marker.pose.rotation = eng::Quaternion::Euler({-90, 0, 0});
        if (withObject) {
            auto& object = manager->GetSceneObject().GetScene()->CreateRoot("Code " + marker.content);
            object.GetTransform().SetPosition(position);
            marker.object = &object;
        }
        auto key = marker.content;
        // The assignment yields the map's own entry, not the local marker, so a test that changes
        // the returned reference changes what the manager and the overlay read.
        return tracker->activeQRCodes[key] = marker;
    }
    std::vector<std::string> Visible() const {
        std::vector<std::string> out;
        for (const auto* m : manager->GetVisibleMarkers()) out.push_back(m->content);
        return out;
    }

    QRHarbor::NewQRCodeTracker* tracker = nullptr;
    eng::Camera* camera = nullptr;
    QRHarbor::QRManager* manager = nullptr;
};

TEST_F(QRManagerTest, CodesInViewWithAnObjectGetAReticleExceptTheOpenContentsCode) {
    Code("https://brodec.example/A12", {0, 0, 2});
    Code("https://brodec.example/A1", {0.3f, 0.1f, 3});
    Code("https://brodec.example/E9", {0, 0, 2}, /*withObject=*/false);
    Code("https://brodec.example/D5", {0, 0, -2});      // behind the camera
    Code("https://brodec.example/left", {-50, 0, 2});   // far out to the side
    // A1 comes first although A12 was added earlier and is nearer, so the result follows neither
    // insertion nor distance.
    EXPECT_EQ(Visible(), (std::vector<std::string>{"A1", "A12"}));

    qr->SelectText("unlock-map");
    // This code is in view and has an object, which leaves its being open as the one reason for
    // its absence.
    Code("unlock-map", {0, 0.2f, 2});
    EXPECT_EQ(Visible(), (std::vector<std::string>{"A1", "A12"})) << "the open content's code gets none";

    // One corner in view is enough.
    Code("https://brodec.example/edge", camera->ScreenPointToRay({1, 1}).GetPoint(2) - eng::Vector3(0.05f, 0, 0));
    // The code is 0.12 wide and its centre lies 0.05 left of the ray through pixel (1, 1), so its
    // right-hand corners reach 0.06 - 0.05 = 0.01 past that ray into the view.
    auto visible = Visible();
    EXPECT_NE(std::find(visible.begin(), visible.end(), "edge"), visible.end());

    tracker->scanningEnabled = false;
    EXPECT_TRUE(manager->GetVisibleMarkers().empty());
}

TEST_F(QRManagerTest, TheContextsPermissionToScanIsCopiedEveryFrame) {
    Step();
    EXPECT_TRUE(tracker->scanningEnabled);
    contexts->Show(UIContextType::Document);  // a context that stops scanning
    Step();
    EXPECT_FALSE(tracker->scanningEnabled);
    contexts->Hide(UIContextType::Document);
    Step();
    EXPECT_TRUE(tracker->scanningEnabled);
}

TEST_F(QRManagerTest, SetScanningResetsTheTrackerAndSwitchesIt) {
    Code("https://brodec.example/A12", {0, 0, 2});
    // SetUp left the tracker disabled, so it must be enabled first or the IsEnabled check after
    // SetScanning(false) would prove nothing.
    tracker->SetEnabled(true);
    manager->SetScanning(false);
    EXPECT_TRUE(tracker->activeQRCodes.empty());
    EXPECT_FALSE(tracker->IsEnabled());
    manager->SetScanning(true);
    EXPECT_TRUE(tracker->IsEnabled());
}

TEST_F(QRManagerTest, TheAccessorFindsTheManagerOnceItIsRegistered) {
    // The fixture adds the manager without registering it. The null found here is not remembered,
    // since the same call succeeds after Register.
    EXPECT_EQ(_P::QRManager(), nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[HUB] QRManager is null!"));
    Kit::InstanceManagement::InstanceManifest::Register(*manager);
    EXPECT_EQ(_P::QRManager(), manager);
}

TEST_F(QRManagerTest, TheOverlayLabelsFollowTheTrackersCodes) {
    auto& canvas = manager->GetSceneObject().GetScene()->CreateRoot("Canvas");
    auto& tester = manager->GetSceneObject().Add<QRHarbor::QRManagerTester>();
    tester.QRManager = manager;
    tester.canvas = &canvas;
    // The manager and canvas are assigned after Add, so this frame runs the tester with both in
    // place before an event is raised.
    Step();
    auto& marker = Code("https://brodec.example/A12", {0, 0, 2});
    marker.activelyTracked = true;
    marker.lastPrecision = 0.5f;
    marker.pointer = 7;
    // Code writes to the map without raising an event, so the registration that creates the label
    // has to be invoked here.
    tracker->onCodeRegistered.Invoke("A12", marker.object.Get());
    EXPECT_TRUE(log->Contains("new found: A12"));
    ASSERT_EQ(tester.objs.size(), 1u);
    Step();
    auto* label = tester.objs.at("A12").Get();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->ActiveSelf());
    auto* text = label->GetComponentInChildren<eng::Text>(true);
    EXPECT_EQ(text->color, eng::Color::Green);
    // The comparison stops after 32 characters (5 + 16 + 11), before the last line, whose value
    // depends on the time.
    EXPECT_EQ(text->text.substr(0, 32), "A12\r\nprecision: 0.5\r\ntracked?: T");

    marker.activelyTracked = false;
    Step();
    EXPECT_EQ(text->color, eng::Color::Red);
    tester.ResetSamples();
    // The reset reaches the tracker's own entry, taking its pointer from 7 to 0.
    EXPECT_EQ(tracker->activeQRCodes.at("A12").pointer, 0);
    contexts->Show(UIContextType::Document);  // scanning stops: no visible markers
    Step();
    // A label that is not visible is switched off but kept, ready to be shown again; it is the
    // lost event below that removes it.
    EXPECT_FALSE(label->ActiveSelf()) << "not among the visible markers";

    tracker->onCodeLost.Invoke("A12", marker.object.Get());
    EXPECT_TRUE(log->Contains("lost code: A12"));
    EXPECT_TRUE(tester.objs.empty());
    // The entry leaves objs at once, but the object itself is gone only after the next frame. The
    // reference is taken before that Step because label dangles afterwards.
    eng::Ref<eng::SceneObject> gone(label);
    Step();
    EXPECT_FALSE(gone);
}

TEST(QRManagerTesterText, IsFilledInTheOverlaysFormatAndCutsLongContents) {
    QRHarbor::QRMarkerInfo marker("https://brodec.example/A12", 40);
    marker.lastPrecision = 1.25f;
    marker.activelyTracked = false;
    marker.pointer = 3;
    marker.lastFoundTime = 10;
    // The last figure counts down: 11.5 - 10 = 1.5 seconds have passed since the code was found,
    // and 2 - 1.5 leaves 0.5.
    EXPECT_EQ(QRHarbor::QRManagerTester::LabelText(marker, 11.5f, 2),
              "A12\r\nprecision: 1.25\r\ntracked?: False\r\nsamples: 3\r\nlast found: 0.5");
    marker.content = std::string(36, 'x');
    EXPECT_EQ(QRHarbor::QRManagerTester::LabelText(marker, 10, 2).substr(0, 36), std::string(36, 'x')) << "36 stay";
    marker.content = std::string(37, 'y');
    // One character over the limit drops two: 37 become 35, so a cut content is shorter than the
    // longest uncut one.
    EXPECT_EQ(QRHarbor::QRManagerTester::LabelText(marker, 10, 2).substr(0, 37), std::string(35, 'y') + "\r\n");
    // Cut by characters, never inside one.
    std::string czech;
    // Each letter takes two bytes in UTF-8, so 35 characters are 70 bytes. A cut at 35 bytes would
    // split the 18th letter.
    for (int i = 0; i < 40; ++i) czech += "č";
    auto text = QRHarbor::QRManagerTester::LabelText((marker.content = czech, marker), 10, 2);
    EXPECT_EQ(text.substr(0, text.find('\r')), czech.substr(0, 35 * 2));
}

}  // namespace
}  // namespace qr_test
