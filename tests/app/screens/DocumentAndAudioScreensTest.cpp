// The document and audio overlays as the context manager shows them, with a real audio player on
// a clip: the remaining time, seeking with the slider, the clip's end closing the overlay, the
// document closing its commentary, the mute control of the settings panel, and the small controls
// (background resizer, multi-graphic button, speaker button).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/device/AudioManager.h"
#include "app/device/AudioPlayer.h"
#include "app/foundation/DependencyFiller.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_AudioPlayer.h"
#include "app/screens/UI_AudioToggleAnim.h"
#include "app/screens/UI_Document.h"
#include "app/screens/UI_DocumentBGResizer.h"
#include "app/screens/UI_GenericToggle.h"
#include "app/screens/UI_MultiGraphicButton.h"
#include "app/screens/UI_MultiGraphicButtonGraphics.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/screens/UI_SpeakerButton.h"
#include "app/startup/ContextManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

// A clip of `seconds` (1 kHz mono: the length is exact to the millisecond).
std::shared_ptr<eng::AudioClip> Clip(double seconds) {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->name = "commentary";
    clip->frequency = 1000;
    // At 1000 samples a second each sample is one millisecond. Adding 0.5 rounds to the nearest
    // count, so a product such as 125.4 * 1000 that lands just below a whole number does not lose
    // a sample. The samples are silence.
    clip->samples.assign(static_cast<std::size_t>(seconds * 1000 + 0.5), 0);
    return clip;
}

// Adds a page of type P together with its own CanvasGroup and connects the two by hand. The scene
// object owns both, so the returned reference lasts only as long as that object.
template <class P>
P& OwnPage(eng::SceneObject& parent, const std::string& name) {
    auto& object = SceneKit::UiObject(parent, name);
    auto& group = object.Add<eng::CanvasGroup>();
    auto& page = object.Add<P>();
    page.canvasGroup = &group;
    return page;
}

// Runs the overlays against a real context manager and audio player. A test calls Build first,
// because the pointers below are filled by the scene builder and are null until then; ShowAudio
// and the other helpers use them unchecked.
class ScreensTest : public test::EngineFixture {
protected:
    // Each exception pair names two contexts, as in the document test, where the document stays
    // visible while the audio page is shown. The builder captures the list by value, so the stored
    // function does not depend on this parameter's lifetime.
    void Build(std::vector<UIOverride> exceptions = {}) {
        engine->Scenes().Define("UI", [this, exceptions](eng::SceneBuilder& s) {
            auto& services = s.Object("Services");
            source = &services.Add<eng::AudioSource>();
            player = &services.Add<AudioPlayer>();
            // The player and the tests share this one source, so a clip or a playback time set on
            // the source directly is what the player works with.
            player->source = source;
            audio = &services.Add<AudioManager>();
            services.Add<DependencyFiller>().SCOPE = "Services";

            auto& canvas = s.Object("Canvas");
            canvas.Add<eng::Canvas>();
            canvas.Add<eng::RectTransform>();
            audioPage = &OwnPage<UI_AudioPlayer>(canvas, "AudioPlayer");
            auto& sliderObject = SceneKit::UiObject(audioPage->GetSceneObject(), "Slider");
            sliderObject.Add<eng::UIImage>();
            slider = &sliderObject.Add<eng::Slider>();
            audioPage->slider = slider;
            audioPage->playButton = &SceneKit::UiObject(audioPage->GetSceneObject(), "Play");
            audioPage->pauseButton = &SceneKit::UiObject(audioPage->GetSceneObject(), "Pause");
            audioPage->timeText = &SceneKit::UiObject(audioPage->GetSceneObject(), "Time").Add<eng::Text>();
            document = &OwnPage<UI_Document>(canvas, "Document");

            settingsPage = &SceneKit::AddPage(canvas, "Settings");
            // The panel sits on the page's own object, and its Show and Hide act on the same page
            // that the context manager lists as Settings.
            settings = &settingsPage->GetSceneObject().Add<UI_SettingsPanel>();
            settings->Page = settingsPage;
            auto& row = SceneKit::UiObject(settingsPage->GetSceneObject(), "Sound");
            auto& track = row.Add<eng::UIImage>();
            auto& knob = SceneKit::UiObject(row, "Knob");
            // The switch, the label's localize event and the speaker animation share the row
            // object, while the knob is a child, so the switch can slide it without moving the
            // row.
            muteSwitch = &row.Add<UI_GenericToggle>();
            muteSwitch->graphic = knob.GetComponent<eng::RectTransform>();
            muteSwitch->image = &track;
            speaker = &row.Add<UI_AudioToggleAnim>();
            speaker->mutedText = {"UI Text", "Settings_Mute"};
            speaker->unmutedText = {"UI Text", "Settings_Unmute"};
            speaker->localizeEvent = &row.Add<eng::LocalizeStringEvent>();
            speaker->toggle = muteSwitch;
            settings->UI_AudioToggleAnim = speaker;

            // The provider lists the page for each context type. Without an entry here, the
            // manager would have no page of this scene to show for that type.
            auto& provider = canvas.Add<ContextManagerReferenceProvider>();
            provider.contextUIs = {UIContext{UIContextType::Audio, audioPage, false, false},
                                   UIContext{UIContextType::Document, document, true, false},
                                   UIContext{UIContextType::Settings, settingsPage, true, false}};
            provider.statusText = &canvas.CreateChild("Status");
            canvas.Add<DependencyFiller>().SCOPE = "UI";
            contexts = &canvas.CreateChild("Contexts").Add<ContextManager>();
            // The exceptions are set while the scene is being built, before the manager runs its
            // first frame.
            contexts->UIShowExeptions = exceptions;
        });
        engine->Scenes().LoadScene("UI");
        Step(2);
    }

    // The clip and its start position are set before Show, because showing the page is what starts
    // playback. The frame afterwards lets the time text and the slider take their first values.
    void ShowAudio(double seconds) {
        source->clip = Clip(seconds);
        source->SetPlaybackTime(0);
        contexts->Show(UIContextType::Audio);
        Step();
    }
    std::string TimeText() const { return audioPage->timeText->text; }
    bool PlayShown() const { return audioPage->playButton->ActiveSelf(); }
    bool PauseShown() const { return audioPage->pauseButton->ActiveSelf(); }
    // Imitates a drag. The press comes first so that playback no longer moves the slider, and the
    // value is set without notifying listeners, so the release alone causes the seek. No frame
    // follows the release, so a test can compare the playback time almost exactly.
    void ReleaseSliderAt(float value) {
        audioPage->SliderMouseDown();
        slider->SetValueWithoutNotify(value);
        Step();
        audioPage->SliderMouseUp();
    }

    eng::AudioSource* source = nullptr;
    AudioPlayer* player = nullptr;
    AudioManager* audio = nullptr;
    UI_AudioPlayer* audioPage = nullptr;
    eng::Slider* slider = nullptr;
    UI_Document* document = nullptr;
    Kit::UI::Page* settingsPage = nullptr;
    UI_SettingsPanel* settings = nullptr;
    UI_GenericToggle* muteSwitch = nullptr;
    UI_AudioToggleAnim* speaker = nullptr;
    ContextManager* contexts = nullptr;
};

// Minutes are not padded but seconds are: 125 is 2 * 60 + 5 and gives "2:05". A negative remainder
// is shown as "0:00".
TEST(RemainingTime, IsMinutesAndTwoDigitSeconds) {
    const std::pair<int, const char*> cases[] = {{125, "2:05"}, {59, "0:59"}, {600, "10:00"}, {0, "0:00"},
                                                 {-3, "0:00"}, {3599, "59:59"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(UI_AudioPlayer::FormatRemaining(seconds), text) << seconds;
}

TEST_F(ScreensTest, ShowingTheAudioPageStartsTheClipAndShowsItsRemainingTime) {
    Build();
    ShowAudio(125.4);
    EXPECT_TRUE(player->isPlaying());
    // The buttons show the next tap's action.
    EXPECT_TRUE(PauseShown());
    EXPECT_FALSE(PlayShown());
    // A little under 125.4 s remain after the first frame, and the fraction is dropped, leaving
    // 125 s.
    EXPECT_EQ(TimeText(), "2:05");
    EXPECT_LT(slider->Value(), 0.001f);

    RunFor(66.5);
    // About 125.4 - 66.5 = 58.9 s remain; rounding to the nearest second would show "0:59"
    // instead.
    EXPECT_EQ(TimeText(), "0:58");
    // The slider holds the played share of the clip. The tolerance of 0.01 is about 1.25 s here,
    // which covers the half second between 66.5 and 67.
    EXPECT_NEAR(slider->Value(), 67.0 / 125.4, 0.01);

    audioPage->TogglePlay();
    // No frame has run since the toggle, so the player and both buttons must change within the
    // call itself.
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(PlayShown());
    EXPECT_FALSE(PauseShown());
}

TEST_F(ScreensTest, ReleasingTheSliderSeeksAndPlaysOnlyWhenPaused) {
    Build();
    ShowAudio(100);
    // Paused: the release seeks and starts playback.
    audioPage->TogglePlay();
    // The case depends on a paused player; if it were still playing, the check for a restart below
    // would prove nothing.
    ASSERT_FALSE(player->isPlaying());
    ReleaseSliderAt(0.5f);
    // The slider value is a share of the length, so 0.5 of 100 s is 50 s.
    EXPECT_NEAR(source->PlaybackTime(), 50.0, 0.001);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(PauseShown());

    // Playing: the release only seeks.
    ReleaseSliderAt(0.25f);
    EXPECT_NEAR(source->PlaybackTime(), 25.0, 0.001);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(PauseShown());
    EXPECT_FALSE(PlayShown());
}

// After one second of playback a slider that followed the clip would stand near 0.01, so a value
// still at 0.8 shows that the press holds it.
TEST_F(ScreensTest, HeldSliderIsNotMovedByPlayback) {
    Build();
    ShowAudio(100);
    audioPage->SliderMouseDown();
    slider->SetValueWithoutNotify(0.8f);
    RunFor(1);
    EXPECT_FLOAT_EQ(slider->Value(), 0.8f);
    audioPage->SliderMouseUp();
    Step();
    // The release seeks to 80 s, so the next frame's update keeps the slider near 0.8. Without the
    // seek it would jump back to about 0.01.
    EXPECT_NEAR(slider->Value(), 0.8f, 0.01f);
}

TEST_F(ScreensTest, TheClipsEndClosesTheAudioOverlay) {
    Build();
    ShowAudio(1.5);
    ASSERT_TRUE(contexts->IsVisible(UIContextType::Audio));
    // The clip ends after 1.5 s, which leaves about half a second for the page's alpha to fall to
    // zero.
    RunFor(2);
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_LT(audioPage->canvasGroup->alpha, 0.01f);
}

TEST_F(ScreensTest, HidingThePagePausesAndShowingItAgainResumes) {
    Build();
    ShowAudio(10);
    RunFor(2);
    contexts->Hide(UIContextType::Audio);
    EXPECT_FALSE(player->isPlaying());
    // The comparison below is exact because a paused source must not advance at all, not even by
    // one frame.
    double heldAt = source->PlaybackTime();
    RunFor(1);
    EXPECT_EQ(source->PlaybackTime(), heldAt);
    contexts->Show(UIContextType::Audio);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(PauseShown());
    // The end still closes the page shown a second time.
    RunFor(9);
    // Of the 10 s clip 2 s had played, so 9 s more pass its end. Had the second Show started again
    // from zero, the clip would still be playing here, so this also proves that playback resumed.
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio));
}

TEST_F(ScreensTest, HidingTheDocumentHidesItsCommentary) {
    // The pair lets the audio page open over the document; the two visibility checks below make
    // sure both are up before the document closes.
    Build({UIOverride{UIContextType::Document, UIContextType::Audio}});
    contexts->Show(UIContextType::Document);
    ShowAudio(100);
    RunFor(0.5);
    ASSERT_TRUE(contexts->IsVisible(UIContextType::Document));
    ASSERT_TRUE(contexts->IsVisible(UIContextType::Audio));
    // Only the document is closed here. The audio page has to follow through the context manager,
    // and its player has to stop, without a call from the test.
    document->Close();
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Document));
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio));
    // The commentary stops with its page.
    EXPECT_FALSE(player->isPlaying());
    // Its own start: the page's state never flips.
    EXPECT_FALSE(document->CurrentState());
}

TEST_F(ScreensTest, SettingsShowTheMuteControlsState) {
    Build();
    struct Case {
        bool muted;
        const char* label;
        bool switchOn;
    };
    // The label names what a tap would do, so it is the opposite of the current state: muted sound
    // shows "Settings_Unmute" with the switch off. Going from muted to unmuted also checks that
    // the second Show replaces what the first one left.
    const Case cases[] = {{true, "Settings_Unmute", false}, {false, "Settings_Mute", true}};
    for (const auto& c : cases) {
        if (c.muted) {
            audio->MuteAudio();
        } else {
            audio->UnMuteAudio();
        }
        // Clearing the log ties the "Render speaker" entry to this Show and not to the scene's
        // start or the previous case.
        log->Clear();
        settings->Show();
        EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Render speaker"));
        EXPECT_TRUE(contexts->IsVisible(UIContextType::Settings));
        EXPECT_EQ(speaker->localizeEvent->StringReference.TableEntryReference, c.label) << c.muted;
        EXPECT_EQ(muteSwitch->IsOn(), c.switchOn) << c.muted;
        // The switch's state is right at once, but its knob slides, so its position is read only
        // after half a second. On is to the right of the centre, off the same distance to the
        // left.
        RunFor(0.5);
        EXPECT_NEAR(muteSwitch->graphic->anchoredPosition.x, c.switchOn ? 18.26f : -18.26f, 0.01f);
        settings->Hide();
        // Lets the hiding finish before the next case shows the panel again.
        RunFor(0.5);
    }
}

using ResizerTest = test::EngineFixture;

// Each side is 1.3 times the area's, and the height is at least 1800. For 1000 x 1000 the width is
// 1300 and the height, also 1300 by the factor, is raised to 1800.
TEST_F(ResizerTest, BackgroundCoversItsAreaWithAMinimumHeight) {
    engine->Scenes().Define("UI", [](eng::SceneBuilder&) {});
    auto& scene = engine->Scenes().LoadScene("UI");
    auto& canvas = scene.CreateRoot("Canvas");
    canvas.Add<eng::Canvas>();
    auto& canvasRect = canvas.Add<eng::RectTransform>();
    (void)canvasRect;
    auto& area = SceneKit::UiObject(canvas, "Area");
    auto& areaRect = *area.GetComponent<eng::RectTransform>();
    // With both anchors at one point the parent's size adds nothing, so sizeDelta is the
    // rectangle's full size and the cases can set it directly.
    areaRect.anchorMin = areaRect.anchorMax = {0.5f, 0.5f};
    auto& background = SceneKit::UiObject(area, "Background");
    auto& backgroundRect = *background.GetComponent<eng::RectTransform>();
    backgroundRect.anchorMin = backgroundRect.anchorMax = {0.5f, 0.5f};
    auto& resizer = background.Add<UI_DocumentBGResizer>();
    resizer.rectTransform = &backgroundRect;
    resizer.parentRectTransform = &areaRect;
    const std::pair<eng::Vector2, eng::Vector2> cases[] = {
        {{1080, 2340}, {1404, 3042}}, {{1000, 1000}, {1300, 1800}}, {{2340, 1080}, {3042, 1800}}};
    for (const auto& [size, expected] : cases) {
        areaRect.sizeDelta = size;
        // The resizer follows its area during a frame, so each new size needs one before the
        // result is read.
        Step();
        EXPECT_NEAR(backgroundRect.Size().x, expected.x, 0.01f);
        EXPECT_NEAR(backgroundRect.Size().y, expected.y, 0.01f);
    }
}

// Loads an empty scene and adds a bare canvas by hand; each test then builds its one control below
// it.
class ControlsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("UI", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("UI");
        canvas = &scene.CreateRoot("Canvas");
        canvas->Add<eng::Canvas>();
        canvas->Add<eng::RectTransform>();
    }
    eng::SceneObject* canvas = nullptr;
};

TEST_F(ControlsTest, MultiGraphicButtonFadesEveryGraphicToTheStateColour) {
    auto& object = SceneKit::UiObject(*canvas, "Button");
    auto& rect = *object.GetComponent<eng::RectTransform>();
    // The anchors spread over the middle fifth of the canvas in both directions, which gives the
    // button a real area around the point pressed below.
    rect.anchorMin = {0.4f, 0.4f};
    rect.anchorMax = {0.6f, 0.6f};
    auto& background = object.Add<eng::UIImage>();
    auto& icon = SceneKit::UiObject(object, "Icon").Add<eng::UIImage>();
    auto& label = SceneKit::UiObject(object, "Label").Add<eng::Text>();
    auto& button = object.Add<eng::Button>();
    auto& set = object.Add<UI_MultiGraphicButtonGraphics>();
    // Only the icon and the label are listed. The background on the button's own object is left
    // out so the test can show that its colour stays untouched.
    set.targetGraphics = {&icon, &label};
    auto& multi = object.Add<UI_MultiGraphicButton>();
    multi.colors.pressedColor = {0.2f, 0.4f, 0.6f, 0.5f};
    multi.colors.fadeDuration = 0.2f;
    // Both the graphics list and the button reference are found by the component itself; the test
    // sets neither and checks them after this frame.
    Step();
    ASSERT_EQ(multi.graphics.size(), 2u);
    EXPECT_EQ(multi.button.Get(), &button);

    // Unscaled time: a paused game still fades its buttons.
    eng::Time::SetTimeScale(0);
    eng::PointerInput::Get().Down(rect.WorldCenter());
    Step();
    EXPECT_EQ(multi.CurrentState(), UI_MultiGraphicButton::SelectionState::Pressed);
    RunFor(0.1);
    // This is about halfway through the 0.2 s fade. An instant change would already have red at
    // 0.2 and fail the lower bound.
    EXPECT_GT(icon.color.r, 0.25f);
    EXPECT_LT(icon.color.r, 0.95f);
    RunFor(0.2);
    // About 0.3 s have passed, more than the fade takes, so the colour must match exactly and not
    // merely come close.
    EXPECT_EQ(icon.color, multi.colors.pressedColor);
    EXPECT_EQ(label.color, multi.colors.pressedColor);
    // Not one of the driven graphics.
    EXPECT_EQ(background.color, (eng::Color{1, 1, 1, 1}));

    eng::PointerInput::Get().Up(rect.WorldCenter());
    RunFor(0.4);
    EXPECT_EQ(icon.color, multi.colors.normalColor);

    // No pointer event accompanies this change, so the component has to notice it while frames
    // run.
    button.interactable = false;
    RunFor(0.4);
    EXPECT_EQ(multi.CurrentState(), UI_MultiGraphicButton::SelectionState::Disabled);
    EXPECT_EQ(label.color, multi.colors.disabledColor);
    // The time scale is global, so it is put back before the test ends; left at 0 it would stay
    // frozen for code that runs later.
    eng::Time::SetTimeScale(1);

    // An instant change sets the colour at once.
    multi.DoStateTransition(UI_MultiGraphicButton::SelectionState::Selected, true);
    // No frame runs between the call and this check, so a change that faded would still show the
    // disabled colour.
    EXPECT_EQ(icon.color, multi.colors.selectedColor);
    // A value outside the known states falls back to white.
    EXPECT_EQ(multi.ColorFor(static_cast<UI_MultiGraphicButton::SelectionState>(9)), (eng::Color{1, 1, 1, 1}));
}

TEST_F(ControlsTest, SpeakerButtonKeepsOneHandlerAndShowsTheIndicatorByItsAnswer) {
    auto& object = SceneKit::UiObject(*canvas, "Speaker");
    object.Add<eng::UIImage>();
    auto& button = object.Add<eng::Button>();
    auto& indicator = SceneKit::UiObject(object, "Muted");
    auto& speakerButton = object.Add<UI_SpeakerButton>();
    speakerButton.button = &button;
    speakerButton.muteIndicator = &indicator;
    int oldCalls = 0;
    // This handler is added before Set, which must replace it; it stays at zero calls after the
    // tap.
    button.onClick.Add([&oldCalls] { ++oldCalls; });

    bool answer = true;
    int calls = 0;
    // The handler captures by reference, so the test can change the answer between taps without
    // calling Set again.
    speakerButton.Set([&] {
        ++calls;
        return answer;
    });
    // The indicator starts hidden, so the first tap's answer of true has to switch it on, and the
    // later false has to switch it off.
    indicator.SetActive(false);
    eng::PointerInput::Get().Tap(object);
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(oldCalls, 0);
    EXPECT_TRUE(indicator.ActiveSelf());
    answer = false;
    eng::PointerInput::Get().Tap(object);
    Step();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(indicator.ActiveSelf());
}

}  // namespace
