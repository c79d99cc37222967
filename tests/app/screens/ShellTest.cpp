// The AR-mode shell in the app's own scenes: the capture button's photo-or-video decision by the
// length of the press, the camera tutorial on the very first press, the camera-switch button with
// and without a face filter, the power-saving button, and a second Show that subscribes nothing
// twice.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ar/ARManager.h"
#include "app/ar/UI_FilterOptions.h"
#include "app/content/ContentStreamingManager.h"
#include "app/device/AnalyticsManager.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DI.h"
#include "app/screens/UI_GenericInfoPopup.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Time.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"
#include "tests/app/screens/ShellFixture.h"

namespace {

constexpr const char* kCapture = "Canvas/App/CaptureButton";

class ShellTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure()) return;
        // The three handlers write into one list, so a test can compare the order of the events as
        // well as their number.
        app->OnPhotoRequested.Add([this] { Note("photo"); });
        app->OnVideoStartRequested.Add([this] { Note("video started"); });
        app->OnVideoStopRequested.Add([this] { Note("video stopped"); });
    }
    // The frame number is part of the entry, which makes an event in the wrong frame fail just
    // like a missing one.
    void Note(const std::string& what) { events.push_back(what + "@" + std::to_string(eng::Time::FrameCount())); }
    // `what` at `frames` after the press.
    std::string At(const std::string& what, int frames) const {
        // Builds the same form as Note: with the press in frame 10, "video started" at 5 frames
        // gives "video started@15".
        return what + "@" + std::to_string(pressFrame + static_cast<std::uint64_t>(frames));
    }
    // Presses the capture button and releases it `heldFrames` frames later (0: in the same frame).
    void Press(int heldFrames, double dt) {
        // With heldFrames 2 the press is delivered in frame P, one more frame passes, and the
        // release arrives in frame P + 2. With 0 both are queued before the same step and arrive
        // together in P.
        auto& input = eng::PointerInput::Get();
        auto center = CenterOf(kCapture);
        input.Down(center);
        if (heldFrames == 0) input.Up(center);
        Step(1, dt);
        // Read after the step, because the press only takes effect in the frame that the step
        // runs. At counts from this number.
        pressFrame = eng::Time::FrameCount();
        if (heldFrames == 0) return;
        // The step for the press and the one for the release account for the two ends of the hold,
        // so only heldFrames - 1 frames remain between them. For 1 that is none.
        Step(heldFrames - 1, dt);
        input.Up(center);
        Step(1, dt);
    }

    std::vector<std::string> events;
    std::uint64_t pressFrame = 0;
};

TEST_F(ShellTest, APressShorterThanTheThresholdTakesAPhotoAndOneHeldStrictlyPastItRecords) {
    ShowShell();
    // Marks the tutorial as seen, since the very first press would otherwise show it and capture
    // nothing.
    eng::Prefs::SetInt(UI_App::kPhotoTutorialSeenKey, 1);
    // The frame counts in the table hold only for this threshold, so a changed value stops the
    // test here instead of failing case by case.
    ASSERT_FLOAT_EQ(app->PhotoThreshold, 0.5f);
    constexpr double dt = 0.125;  // exact in float: a frame lands on the threshold itself
    struct Case {
        const char* name;
        int heldFrames;
        std::vector<std::pair<const char*, int>> expected;
    };
    // At 0.125 s a frame, 2 and 3 frames are 0.25 s and 0.375 s and give photos, while 4 frames
    // are exactly 0.5 s. Frame 5, at 0.625 s, is the first one strictly past the threshold and
    // starts the video. A release in that very frame comes first, so a hold of 5 gives nothing and
    // one of 6 gives both a start and a stop.
    const std::vector<Case> cases = {
        {"tap", 0, {{"photo", 0}}},
        {"a quarter second", 2, {{"photo", 2}}},
        {"just under", 3, {{"photo", 3}}},
        // Not shorter than the threshold, and no video began: neither.
        {"exactly the threshold", 4, {}},
        {"released in the frame the video would begin", 5, {}},
        {"one frame past the threshold", 6, {{"video started", 5}, {"video stopped", 6}}},
        {"a long hold", 24, {{"video started", 5}, {"video stopped", 24}}},
    };
    for (const auto& c : cases) {
        events.clear();
        Press(c.heldFrames, dt);
        // Three more frames leave room for a late or repeated event to show up before the list is
        // compared.
        Step(3, dt);
        std::vector<std::string> expected;
        // Built after the press, because At needs the pressFrame that Press has just set.
        for (const auto& [what, frames] : c.expected) expected.push_back(At(what, frames));
        EXPECT_EQ(events, expected) << c.name;
        EXPECT_FALSE(app->IsCaptureButtonPressed()) << c.name;
        EXPECT_FALSE(app->IsRecording()) << c.name;
    }
    // Totals over the whole table: the cases with 0, 2 and 3 frames give the three photos, and
    // those with 6 and 24 frames give the two videos.
    EXPECT_EQ(log->Count("[UI] Capture: photo"), 3);
    EXPECT_EQ(log->Count("[UI] Capture: video started"), 2);
    EXPECT_EQ(log->Count("[UI] Capture: video stopped"), 2);
}

TEST_F(ShellTest, TheVideoRunsWhileTheButtonIsHeld) {
    ShowShell();
    eng::Prefs::SetInt(UI_App::kPhotoTutorialSeenKey, 1);
    auto& input = eng::PointerInput::Get();
    input.Down(CenterOf(kCapture));
    // Two seconds are well past the half-second threshold, so the video has begun while the button
    // is still down, and nothing but the start may have been noted.
    RunFor(2.0);
    EXPECT_TRUE(app->IsCaptureButtonPressed());
    EXPECT_TRUE(app->IsRecording());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("video started@"));
    // The release ends it wherever the pointer is by then.
    input.Up({5, 5});
    Step();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].starts_with("video stopped@"));
}

TEST_F(ShellTest, TheVeryFirstPressOnlyShowsTheCameraTutorial) {
    ShowShell();
    // The test depends on the key being absent. A stored value would turn the first press into an
    // ordinary photo.
    ASSERT_FALSE(eng::Prefs::HasKey(UI_App::kPhotoTutorialSeenKey));
    auto* popup = app->UI_GenericInfoPopup.Get();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->CurrentState());

    // Two frames at 60 per second are about 0.03 s, which would be a photo if the tutorial did not
    // take the press.
    Press(2, 1.0 / 60);
    // A full second is longer than the threshold, so a press still counted as held would have
    // started a video by now. It also gives the popup time to open.
    RunFor(1.0);
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);  // its release starts and stops nothing
    // The key is written by the press itself, before the popup is closed, so closing it is not
    // what marks the tutorial as seen.
    EXPECT_EQ(eng::Prefs::GetInt(UI_App::kPhotoTutorialSeenKey), 1);
    EXPECT_TRUE(popup->CurrentState());
    ASSERT_NE(popup->localizeStringEvent.Get(), nullptr);
    EXPECT_EQ(popup->localizeStringEvent->StringReference.TableEntryReference, "CameraTutorial");
    EXPECT_EQ(popup->localizeStringEvent->CurrentString(), "Tap the shutter to take a photo, hold it to record a video.");

    Tap("Canvas/App/InfoPopup/Panel/Close");
    RunFor(1.0);
    EXPECT_FALSE(popup->CurrentState());
    // The same button now takes a photo, in the frame of the press, because the key is set.
    Press(0, 1.0 / 60);
    Step();
    EXPECT_EQ(events, std::vector<std::string>{At("photo", 0)});
}

TEST_F(ShellTest, TheCameraSwitchOpensTheFaceFilterOptionsOnlyForAFaceFilter) {
    ShowShell();
    auto* downloader = DI::TryGet<ContentStreamingManager>();
    ASSERT_NE(downloader, nullptr);
    auto* options = app->UI_FilterOptions.Get();
    ASSERT_NE(options, nullptr);
    ASSERT_NE(switchAnim->canvasGroup.Get(), nullptr);
    struct Case {
        const char* name;
        bool isFilter;
    };
    // An empty name and "None" in whatever case mean no filter. "Nonesuch" is there because the
    // whole name counts, not just its beginning.
    const Case cases[] = {{"Ghost", true}, {"", false}, {"None", false}, {"NONE", false},
                          {"none", false}, {"Nonesuch", true}};
    for (const auto& c : cases) {
        // Moves to a different name first, so that the name under test is a change in each case.
        downloader->SetFaceTrackingID("something else", false);
        downloader->SetFaceTrackingID(c.name, false);
        RunFor(1.0);
        // The log is kept over all the cases, so "None", "NONE" and "none" must each have a line
        // of their own, spelled as given.
        EXPECT_EQ(log->Count(std::string("Current FaceFilter: ") + c.name), 1) << c.name;
        // The button: visible with the face-filter icon, turned half round, or hidden with the camera icon.
        EXPECT_FLOAT_EQ(switchAnim->canvasGroup->alpha, c.isFilter ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(switchAnim->image->sprite, c.isFilter ? switchAnim->faceFilterSprite : switchAnim->cameraSprite)
            << c.name;
        // The angle is the same with and without a filter, and it does not add up from case to
        // case although the name changes twice in each.
        EXPECT_NEAR(switchAnim->IconAngle(), 180.0f, 0.01f) << c.name;

        // Analytics is not set up here, so an attempt to send an event shows as this log line. The
        // count is taken before the tap because lines from earlier cases stay in the log.
        int analytics = log->Count(AnalyticsManager::kNotInitialized);
        Tap("Canvas/App/CameraSwitch");
        RunFor(0.5);
        // Without a filter the tap must neither open the options nor attempt an event, which the
        // next check covers.
        EXPECT_EQ(options->Page->CurrentState(), c.isFilter) << c.name;
        EXPECT_EQ(log->Count(AnalyticsManager::kNotInitialized) - analytics, c.isFilter ? 1 : 0) << c.name;
        // Closes the options again, so that an open page in the next case can only come from that
        // case's tap.
        options->Hide();
        RunFor(0.5);
    }
}

TEST_F(ShellTest, ASecondShowSubscribesNothingTwice) {
    auto* ar = app->CurrentARManager();
    ASSERT_NE(ar, nullptr);
    auto* downloader = DI::TryGet<ContentStreamingManager>();
    ASSERT_NE(downloader, nullptr);
    // Other parts of the scenes may have subscribed already, so the test measures what Show adds
    // and not the total.
    size_t before = ar->OnCameraToggled.Count();
    ShowShell();
    size_t once = ar->OnCameraToggled.Count();
    EXPECT_EQ(once, before + 2);  // the status line and the switch button's turn
    EXPECT_TRUE(switchAnim->IsInitialized());
    ShowShell();
    // The second Show must leave the count as it was; two more handlers would mean that everything
    // had been subscribed again.
    EXPECT_EQ(ar->OnCameraToggled.Count(), once);

    downloader->SetFaceTrackingID("Ghost", false);
    // The counts above cover only the camera event. One log line for one change shows that the
    // filter event has no doubled handler either.
    EXPECT_EQ(log->Count("Current FaceFilter: Ghost"), 1);
    ar->OnCameraToggled.Invoke();
    EXPECT_EQ(log->Count("Camera toggled"), 1);
}

TEST_F(ShellTest, ACameraToggleTurnsTheIconAFurtherHalfTurn) {
    ShowShell();
    EXPECT_NEAR(switchAnim->IconAngle(), 0.0f, 0.01f);
    app->CurrentARManager()->OnCameraToggled.Invoke();
    // 0.15 s falls in the middle of the turn. The wide range from 60 to 120 degrees shows that the
    // icon is moving and has not jumped, without fixing the curve of the animation.
    RunFor(0.15);
    EXPECT_GT(switchAnim->IconAngle(), 60.0f);
    EXPECT_LT(switchAnim->IconAngle(), 120.0f);
    // Together with the 0.15 s above this makes 0.45 s, by which time the half turn has to be
    // complete.
    RunFor(0.3);
    EXPECT_NEAR(switchAnim->IconAngle(), 180.0f, 0.01f);
    app->CurrentARManager()->OnCameraToggled.Invoke();
    RunFor(0.5);
    // After two half turns the angle reads 0, not 360.
    EXPECT_NEAR(switchAnim->IconAngle(), 0.0f, 0.01f);
}

TEST_F(ShellTest, ThePowerSavingButtonTogglesPowerSaving) {
    ShowShell();
    auto* saving = DI::TryGet<PowerSavingManager>();
    ASSERT_NE(saving, nullptr);
    EXPECT_FALSE(saving->SavingEnabled());
    // AR is up: without the AR content here, the test says so.
    app->CurrentARManager()->SetInitialized(true);
    Tap("Canvas/App/PowerSaving");
    RunFor(1.0);
    EXPECT_TRUE(saving->SavingEnabled());
    // The same button must also switch it off again; the second before this tap lets the first
    // change finish.
    Tap("Canvas/App/PowerSaving");
    RunFor(1.0);
    EXPECT_FALSE(saving->SavingEnabled());
}

// The other tests reach these objects by path, so a renamed or moved object is named here directly
// instead of showing up as a failed tap elsewhere.
TEST_F(ShellTest, TheShellsObjectsHaveStablePaths) {
    for (const char* path : {"Canvas/App/CaptureButton", "Canvas/App/CameraSwitch", "Canvas/App/PowerSaving",
                             "Canvas/App/PowerSavingOverlay", "Canvas/App/StatusText", "Canvas/App/SettingsButton",
                             "Canvas/App/InfoPopup", "Canvas/App/InfoPopup/Panel/Close", "Canvas/Settings/Close",
                             "Canvas/Settings/Gallery", "Canvas/Settings/About", "Canvas/Settings/ClearData",
                             "Canvas/Settings/ClearDataPopup/Confirm", "Canvas/Settings/ClearDataPopup/Cancel",
                             "Canvas/Settings/Languages/Toggle cs", "Canvas/Settings/Sound"})
        EXPECT_NE(Find(path), nullptr) << path;
    // Compares pointers, so the field has to refer to the component on this very object and not to
    // another one of the same type.
    EXPECT_EQ(app->CameraButton.Get(), Find(kCapture)->GetComponent<eng::CanvasGroup>());
    ASSERT_NE(app->PowerSavingOverlay.Get(), nullptr);
    EXPECT_EQ(app->PowerSavingOverlay.Get(), Find("Canvas/App/PowerSavingOverlay")->GetComponent<eng::CanvasGroup>());
    // The overlay is hidden and lets taps through until power saving shows it.
    EXPECT_FLOAT_EQ(app->PowerSavingOverlay->alpha, 0.0f);
    EXPECT_FALSE(app->PowerSavingOverlay->blocksRaycasts);
    EXPECT_EQ(app->AppStatusText.Get(), Find("Canvas/App/StatusText/Text")->GetComponent<eng::Text>());
}

}  // namespace
