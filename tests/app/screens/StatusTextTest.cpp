// The status line of the shell: the message with the highest priority shows, ties go to the one
// added last; event messages last two seconds after their last event; the QR hint goes in the
// first frame a code is in view; and the error lines of a removal that finds nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ar/ARManager.h"
#include "app/foundation/DI.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRManager.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "tests/app/screens/ShellFixture.h"

namespace {

class StatusTextTest : public test::ShellFixture {
protected:
    // The entry the line shows.
    std::string Shown() const { return status->localizeEvent->StringReference.TableEntryReference; }
    // Counts error entries whose whole text is equal to the given one; a line that merely contains
    // it, or has another level, does not count.
    int ErrorCount(const std::string& text) const {
        auto errors = log->Texts(eng::LogLevel::Error);
        return static_cast<int>(std::count(errors.begin(), errors.end(), text));
    }
    // Keeps the order in which the stack holds its messages, so a comparison checks the order
    // along with the content.
    std::vector<std::string> StackEntries() const {
        std::vector<std::string> entries;
        for (const auto* m : status->Stack()) entries.push_back(m->Text.TableEntryReference);
        return entries;
    }
};

TEST_F(StatusTextTest, TheHighestPriorityShowsAndTiesGoToTheLastAdded) {
    ASSERT_NE(status->localizeEvent.Get(), nullptr);
    // The scene's priorities: resting line 0, QR hint 1, events 5, power saving 10.
    StatusTextMessage& resting = status->defaultMessage;
    StatusTextMessage& qr = status->qrcodeMessage;
    StatusTextMessage& camera = status->cameraToggledMessage;
    StatusTextMessage& photo = status->photoTakenMessage;
    StatusTextMessage& saving = status->powerSavingMessage;
    // The tie cases below only test ties while these two priorities are equal.
    ASSERT_EQ(camera.Priority, photo.Priority);
    struct Case {
        std::vector<StatusTextMessage*> added;
        std::string shown;
    };
    // Where the priorities differ, the order of adding must not matter, hence the first two cases.
    // Photo and camera share a priority, so the one added last wins, and adding the camera again
    // after the photo moves it back to the end.
    const std::vector<Case> cases = {
        {{&resting, &qr}, "Status_ScanQR"},
        {{&qr, &resting}, "Status_ScanQR"},
        {{&photo, &camera}, "Status_CameraToggled"},
        {{&camera, &photo}, "Status_PhotoTaken"},
        {{&camera, &photo, &camera}, "Status_CameraToggled"},  // added again: now the last one
        {{&saving, &camera, &resting}, "Status_PowerSaving"},
    };
    for (const auto& c : cases) {
        // Starts each case empty; a message left from the case before could outrank the ones added
        // here.
        status->Clear();
        for (auto* m : c.added) status->AddToStack(*m);
        EXPECT_EQ(Shown(), c.shown);
        // Asks for the choice directly as well, so that the shown line and the chosen message
        // cannot drift apart unnoticed.
        EXPECT_EQ(status->ChoosePrioritizedText()->Text.TableEntryReference, c.shown);
    }
    // A message is on the stack once.
    EXPECT_EQ(StackEntries(), (std::vector<std::string>{"Status_PowerSaving", "Status_CameraToggled", "Status_Default"}));

    // Removing the later of a tie shows the earlier one again.
    status->Clear();
    status->AddToStack(photo);
    status->AddToStack(camera);
    // With equal priorities the camera message showed as the later one. Once it is gone, the photo
    // message has to come back from the stack without being added again.
    status->RemoveFromStack(camera);
    EXPECT_EQ(Shown(), "Status_PhotoTaken");
}

TEST_F(StatusTextTest, RemovingWhatIsNotThereOrEmptyingTheStackIsLoggedAndKeepsTheLine) {
    status->Clear();
    status->AddToStack(status->photoTakenMessage);
    // The camera message was never added, so this must log the error and leave the photo message
    // where it is.
    status->RemoveFromStack(status->cameraToggledMessage);
    // The message is named by its table and its entry, joined by a slash.
    EXPECT_EQ(ErrorCount("Stack doesn't contain UI Text/Status_CameraToggled"), 1);
    EXPECT_EQ(StackEntries(), std::vector<std::string>{"Status_PhotoTaken"});

    // Removing the only message is allowed and does empty the stack; the logged error tells that
    // nothing is left to show.
    status->RemoveFromStack(status->photoTakenMessage);
    EXPECT_EQ(ErrorCount("Stack is empty."), 1);
    EXPECT_TRUE(status->Stack().empty());
    EXPECT_EQ(Shown(), "Status_PhotoTaken");  // the line keeps its last text
}

TEST_F(StatusTextTest, ARepeatedEventRestartsTheTwoSeconds) {
    status->Clear();
    status->AddToStack(status->defaultMessage);
    // The first timer would end at 2.0 s. The repeat at 1.5 s moves the end to 3.5 s, so the
    // message still shows at 3.4 s and is gone at 3.6 s.
    status->AddToStackForTime(status->photoTakenMessage, 2);
    RunFor(1.5);
    status->AddToStackForTime(status->photoTakenMessage, 2);
    RunFor(1.9);
    EXPECT_EQ(Shown(), "Status_PhotoTaken") << "3.4 s after the first photo, 1.9 s after the second";
    RunFor(0.2);
    EXPECT_EQ(Shown(), "Status_Default");
    EXPECT_EQ(StackEntries(), std::vector<std::string>{"Status_Default"});
    EXPECT_EQ(ErrorCount("Stack doesn't contain UI Text/Status_PhotoTaken"), 0)
        << "the first timer was stopped, not left to remove it twice";
}

TEST_F(StatusTextTest, ClearStopsTheTimers) {
    status->AddToStackForTime(status->cameraToggledMessage, 2);
    status->Clear();
    // Three seconds go past the moment the two-second timer would have ended. A timer still
    // running would then try to remove a message that is no longer there, and log the error
    // checked below.
    RunFor(3);
    EXPECT_TRUE(status->Stack().empty());
    EXPECT_EQ(ErrorCount("Stack doesn't contain UI Text/Status_CameraToggled"), 0);
}

TEST_F(StatusTextTest, TheShellStartsWithTheQRHintAndFollowsTheCameraToggles) {
    // Calls Show directly and runs one frame, because ShowShell would let half a second pass
    // before the first look at the stack.
    app->Show();
    Step();
    EXPECT_EQ(StackEntries(), (std::vector<std::string>{"Status_ScanQR", "Status_Default"}));
    EXPECT_EQ(Shown(), "Status_ScanQR");
    RunFor(0.5);
    auto* text = app->AppStatusText.Get();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Look for a QR code by the exhibits");

    app->CurrentARManager()->OnCameraToggled.Invoke();
    Step();
    EXPECT_EQ(Shown(), "Status_CameraToggled");
    EXPECT_EQ(text->text, "Camera switched");
    // Just past the two seconds of an event message. The hint comes back because it stayed on the
    // stack below the camera message.
    RunFor(2.1);
    EXPECT_EQ(Shown(), "Status_ScanQR");
}

TEST_F(StatusTextTest, TheQRHintGoesInTheFirstFrameACodeIsInView) {
    app->Show();
    Step();
    auto* qr = DI::TryGet<QRHarbor::QRManager>();
    ASSERT_NE(qr, nullptr);
    ASSERT_EQ(status->qrManager.Get(), qr);
    auto* tracker = qr->qrTracker.Get();
    auto* camera = qr->MainCamera.Get();
    ASSERT_NE(tracker, nullptr);
    ASSERT_NE(camera, nullptr);
    tracker->SetEnabled(false);  // the test plays the tracker
    RunFor(0.5);
    EXPECT_EQ(Shown(), "Status_ScanQR");

    QRHarbor::QRMarkerInfo marker("https://brodec.example/A12", 40);
    marker.width = 0.12f;
    // Two units along the ray through a point of the screen puts the code in front of the camera
    // and inside its view.
    marker.pose.position = camera->ScreenPointToRay({540, 1170}).GetPoint(2);
    marker.pose.rotation = camera->GetSceneObject().GetTransform().Rotation();
    auto& object = qr->GetSceneObject().GetScene()->CreateRoot("Code A12");
    object.GetTransform().SetPosition(marker.pose.position);
    marker.object = &object;
    // The list receives a copy, so the width, the pose and the object have to be set on the marker
    // before this line.
    tracker->activeQRCodes[marker.content] = marker;
    tracker->scanningEnabled = true;
    // Makes sure that the marker built by hand counts as visible. Otherwise a failure further down
    // would point at the status line instead of the setup.
    ASSERT_FALSE(qr->GetVisibleMarkers().empty());
    // One frame only: the hint has to go in the first frame that sees the code, without a delay.
    Step();
    EXPECT_FALSE(status->showQRText);
    EXPECT_EQ(Shown(), "Status_Default");

    // It stays away while codes come and go, until the messages start over.
    tracker->activeQRCodes.clear();
    RunFor(0.5);
    EXPECT_EQ(StackEntries(), std::vector<std::string>{"Status_Default"});
    // Starting the messages over is what brings the hint back; half a second without a code in
    // view did not.
    status->InitMessages();
    EXPECT_EQ(Shown(), "Status_ScanQR");
}

TEST_F(StatusTextTest, EveryMessageHasItsTextInBothLanguages) {
    for (const auto* message :
         {&status->defaultMessage, &status->qrcodeMessage, &status->cameraToggledMessage, &status->photoTakenMessage,
          &status->startRecordingMessage, &status->stopRecordingMessage, &status->powerSavingMessage}) {
        EXPECT_EQ(message->Text.TableReference, "UI Text");
        for (const char* code : {"cs", "en"}) {
            // Works on a copy, so that the language override does not stay behind in the status
            // line's own message.
            eng::LocalizedString text = message->Text;
            text.LocaleOverride = code;
            // The answer comes through a callback. If that never ran, the check inside it would be
            // skipped and the test would pass without having looked up anything.
            bool answered = false;
            text.GetLocalizedStringAsync(nullptr, [&](const eng::LocalizedString::Result& r) {
                answered = true;
                EXPECT_TRUE(r.ok) << code << " " << text.TableEntryReference << ": " << r.error;
            });
            // Gives the lookup time to answer within this round of the loop, which it must, since
            // the callback refers to variables that end with it.
            RunFor(0.1);
            EXPECT_TRUE(answered) << code << " " << text.TableEntryReference;
        }
    }
}

}  // namespace
