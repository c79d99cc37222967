#pragma once
// The intro: start page, language, the choice between the AR mode (inside the museum) and the map
// mode, the microphone and camera permissions, the wait for the AR content and the error page.
// Its progress is published as stages (IntroStage) that the start-up sequence follows.
//
// The pages live in one blockable switcher hosted by `Page`. Once the error page was shown the
// switcher stays blocked: the permission and loading pages can no longer replace it; the map
// mode's plain switch to LoadingMap still can.
//
// Registers itself at creation and resolves its references at start; it starts after the pages
// and their collections (ExecutionOrder), so its first switch is not undone by their start.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/IPageWrapping.h"
#include "app/screens/IntroStage.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

namespace Kit::UI {
class Page;
class BlockableSmartPageCollectionSwitcher;
}  // namespace Kit::UI
namespace eng {
class SceneObject;
class Text;
}  // namespace eng
class ContentStreamingManager;
class FlexibleContentDelivery;
class PermissionManager;
class UI_App;
class UI_IntroErrorBlob;
class UI_Intro_Background;
class UI_LanguageSelectSettings;

class UI_Intro : public eng::Behaviour, public PageWrapping<UI_Intro> {
public:
    using StageCallback = std::function<void()>;
    using StageCallbackId = std::uint64_t;
    // Clears the downloaded bundles of one content key and calls `done` once that has finished.
    using CacheClearer = std::function<void(const std::string& key, std::function<void()> done)>;

    static constexpr int kExecutionOrder = 200;
    static constexpr float kMicrophoneRequestDelay = 1.25f;
    static constexpr float kCameraRequestDelay = 2.25f;
    static constexpr double kMapPauseSeconds = 2.0;

    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<UI_Intro_Background> Background;
    eng::Ref<::UI_App> UI_App;
    eng::Ref<Kit::UI::Page> Map;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;
    eng::Ref<Kit::UI::BlockableSmartPageCollectionSwitcher> CollectionSwitcher;
    eng::Ref<Kit::UI::Page> StartPage;
    eng::Ref<Kit::UI::Page> LanguageSelect;
    eng::Ref<Kit::UI::Page> Microphone;
    eng::Ref<Kit::UI::Page> Camera;
    eng::Ref<Kit::UI::Page> Loading;
    eng::Ref<Kit::UI::Page> LoadingMap;
    eng::Ref<Kit::UI::Page> ErrorBlobPage;
    eng::Ref<Kit::UI::Page> InMuseumIntroPage;
    eng::Ref<eng::Text> ProgressText;
    float startPageAutoNext = 3.0f;
    eng::Ref<UI_IntroErrorBlob> errorBlob;
    eng::Ref<eng::SceneObject> introOurWebsiteButton;
    eng::Ref<::PermissionManager> permissionManager;
    eng::Ref<UI_LanguageSelectSettings> languageSelectSettings;
    eng::Ref<::FlexibleContentDelivery> FlexibleContentDelivery;
    // The web site opened by OnGetTicketsPressed (scene data); only http and https are opened.
    std::string ticketsUrl;
    // Replaces the content system's clearing of a key's cached bundles (hosts, tests); empty:
    // the content system clears them.
    CacheClearer clearCachedBundles;

    bool languageSelected = false;
    bool showErrorBlob = false;
    IntroStage currentStage = IntroStage::AwaitInitialization;

    // Entry points (bound to controls or called by the start-up and the language list).
    void OnStartClicked();
    void OnLanguageSelected();
    void OnARModeChosen();
    void OnMapModeChosen();
    void OnGetTicketsPressed();
    void OnErrorOccured(bool waitForLanguageSelection);

    // Appends `callback` to the list of `stage`; callbacks stay subscribed and run each time the
    // stage completes. The id unsubscribes it.
    StageCallbackId SubscribeOnStageCompletedEvent(IntroStage stage, StageCallback callback);
    void UnsubscribeFromOnStageCompletedEvent(IntroStage stage, StageCallbackId id);
    // Records `newStage` as current, then runs its callbacks in subscription order.
    void StageCompleted(IntroStage newStage);

    // The error page: shown with the plain switch, then the switcher is blocked for good.
    void HandleError();
    // The permission and download steps of the AR mode.
    void OnMicGranted();
    void OnCamGranted();
    // The hand-over to the shell once the AR content is ready.
    void OnScanCompleted();

    // "{0:0}%" of the download fraction, clamped to 0..1 (half away from zero).
    static std::string FormatPercentage(float fraction);
    // "a,,b," -> {"a", "b"}.
    static std::vector<std::string> SplitCachedKeys(const std::string& text);

    void VisitFields(eng::FieldVisitor& v) override;
    int ExecutionOrder() const override { return kExecutionOrder; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    eng::Sequence AutoAdvance();
    eng::Sequence MapMode();
    eng::Sequence ClearCachedARContent();
    void OnMainOpened();
    void SubscribeOnSceneOpened(const std::string& scene, std::function<void()> callback);
    // Switches the intro's pages; `onlyUnblocked` uses the switch that a blocked switcher refuses.
    void SwitchTo(const eng::Ref<Kit::UI::Page>& page, bool onlyUnblocked);
    void SlideBackground(float progress);
    // A callback that runs `action` only while this intro is alive.
    std::function<void()> WhileAlive(void (UI_Intro::*action)());

    std::map<IntroStage, std::vector<std::pair<StageCallbackId, StageCallback>>> onStageCompletedEvents;
    StageCallbackId nextCallbackId = 1;
    eng::SequenceHandle autoAdvance;
};
