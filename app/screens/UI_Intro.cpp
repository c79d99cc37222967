/*
 * Leads the user from the start page to either the AR shell or the map. A tap or the timer reaches
 * OnStartClicked, and OnLanguageSelected then picks the mode. The AR path is a chain of callbacks
 * (microphone, camera, then loading if the download is unfinished) that ends in OnScanCompleted;
 * the map path is the MapMode sequence, which hands over when the "Map" scene opens.
 * StageCompleted announces the steps to subscribers. An error blocks the page switcher, and the AR
 * steps switch pages only while it is unblocked.
 */
#include "app/screens/UI_Intro.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/data/LocalizationHelper.h"
#include "app/data/LocalizationPatcher.h"
#include "app/device/PermissionManager.h"
#include "app/kit/ui/BlockableSmartPageCollectionSwitcher.h"
#include "app/kit/ui/Page.h"
#include "engine/ui/Text.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/screens/UI_Intro_Background.h"
#include "app/screens/UI_LanguageSelectSettings.h"
#include "app/foundation/DI.h"
#include "app/foundation/DateTimeHelper.h"
#include "app/startup/InitManager.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/native/NativeServices.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneObject.h"

namespace {

constexpr const char* kLanguagePreference = "Language";
constexpr const char* kSelectedLocalePreference = "selected-locale";
constexpr const char* kMapUnlockedPreference = "MapUnlocked";
// A one-time order: OnLanguageSelected deletes it before acting on "MAP" or "AR".
constexpr const char* kForceModePreference = "FORCEMODE";
constexpr const char* kOverrideDatePreference = "WIFI-OverrideDate";
constexpr const char* kCachedKeysPreference = "CachedAddressableKeys";

bool IsWebAddress(const std::string& url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

void UI_Intro::Awake() {
    DI::AddToRegistry(*this);
    LocalizationPatcher::SetPageRebuilder("UI_Intro", *this, [this] { RebuildWrappedPage(); });
}

// The rebuilder registered in Awake captures `this`, so it must be withdrawn before the object
// goes.
void UI_Intro::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_Intro", *this); }

void UI_Intro::Start() {
    DI::Resolve(*this);
    SubscribeOnSceneOpened("Main", [this] { OnMainOpened(); });
    SwitchTo(StartPage, false);
    if (auto* background = Background.Get()) {
        background->Show();
        background->SetProgress(0);
    }
    // The handle is kept so that a tap on the start page can cancel the timer.
    autoAdvance = StartSequence(AutoAdvance());
    StageCompleted(IntroStage::Initialized);
}

eng::Sequence UI_Intro::AutoAdvance() {
    co_await eng::Seconds(startPageAutoNext);
    // Has to be cleared before the call below: OnStartClicked stops whatever autoAdvance holds,
    // which would be this very sequence.
    autoAdvance = {};  // running now: nothing left to cancel
    OnStartClicked();
}

void UI_Intro::OnMainOpened() {
    // Resolved a second time because the ContentStreamingManager is a promise that may still be
    // empty in Start and can arrive with the "Main" scene.
    DI::Resolve(*this);
    auto* downloader = ContentStreamingManager.Get();
    if (!downloader) {
        eng::Log::Warning("[UI] \"Main\" opened without a ContentStreamingManager: no download progress");
        return;
    }
    downloader->onARContentDownloadProgress.Add(*this, [this](float fraction) {
        if (auto* text = ProgressText.Get()) text->text = FormatPercentage(fraction);
    });
    downloader->onARContentDownloadFinish.Add(*this, [this] {
        // Ends the intro only if the user is already waiting on the loading page. A download that
        // finishes earlier is picked up by OnCamGranted through ContentDownloaded, so the
        // permission steps are not skipped.
        if (Loading && Loading->CurrentState()) OnScanCompleted();
    });
}

std::string UI_Intro::FormatPercentage(float fraction) {
    // NaN passes through clamp and has no valid rounding, so it is turned into 0 first. 0.426
    // gives "43%", and 1.7 is clamped to "100%".
    float t = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    return std::to_string(std::lround(t * 100.0f)) + "%";
}

void UI_Intro::OnStartClicked() {
    if (autoAdvance) StopSequence(autoAdvance);
    autoAdvance = {};
    // A non-zero value means a language is already stored: its locale is applied ("en" if none is
    // saved) and the language page is skipped.
    if (eng::Prefs::GetInt(kLanguagePreference) != 0) {
        LocalizationHelper::ChangeLocale(eng::Prefs::GetString(kSelectedLocalePreference, "en"));
        OnLanguageSelected();
    } else {
        SwitchTo(LanguageSelect, false);
        SlideBackground(0.25f);
    }
    StageCompleted(IntroStage::StartClicked);
}

// Chooses the mode in a fixed order: a forced mode wins, then presence in the museum, then the
// unlocked map. A user who is outside, with the map not unlocked, gets the in-museum intro page
// instead.
void UI_Intro::OnLanguageSelected() {
    if (auto* settings = languageSelectSettings.Get()) settings->UpdateToggles();

    bool inMuseum = FlexibleContentDelivery && FlexibleContentDelivery->IsLocalServerAvailable();
    eng::Log::Info("In Museum = {}", inMuseum ? "True" : "False");

    // A stored date still in the future, compared in UTC, counts as being in the museum; a past or
    // unreadable one leaves the server check's answer alone.
    if (auto until = Tools::DateTimeHelper::ParseDateTime(eng::Prefs::GetString(kOverrideDatePreference))) {
        if (eng::Engine::Current().Clock().Now().utc < until->utc) inMuseum = true;
    }

    std::string forced = eng::Prefs::GetString(kForceModePreference);
    if (forced == "MAP") {
        eng::Prefs::DeleteKey(kForceModePreference);
        StartSequence(MapMode());
    } else if (forced == "AR") {
        eng::Prefs::DeleteKey(kForceModePreference);
        OnARModeChosen();
    } else if (inMuseum) {
        OnARModeChosen();
    } else if (eng::Prefs::GetInt(kMapUnlockedPreference) != 1) {
        SwitchTo(InMuseumIntroPage, false);
    } else {
        StartSequence(MapMode());
    }
}

void UI_Intro::OnARModeChosen() {
    SwitchTo(Microphone, true);
    SlideBackground(0.5f);
    // Set before the error check: from here on, OnErrorOccured no longer defers an error that
    // waits for the language selection.
    languageSelected = true;
    // Shows an error that was held back earlier. Returning here keeps the microphone request from
    // appearing over the error page.
    if (showErrorBlob) {
        HandleError();
        return;
    }
    if (auto* permissions = permissionManager.Get())
        permissions->RequestRecordingPrivilage(WhileAlive(&UI_Intro::OnMicGranted), kMicrophoneRequestDelay);
    StageCompleted(IntroStage::ARModeSelected);
}

// Second link of the permission chain; the camera's answer leads on to OnCamGranted.
void UI_Intro::OnMicGranted() {
    SwitchTo(Camera, true);
    SlideBackground(0.75f);
    if (auto* permissions = permissionManager.Get())
        permissions->RequestCameraPrivilage(WhileAlive(&UI_Intro::OnCamGranted), kCameraRequestDelay);
    StageCompleted(IntroStage::MicGranted);
}

void UI_Intro::OnCamGranted() {
    // With the content already there, the loading page is skipped; no later finish event could be
    // relied on to leave it.
    if (ContentStreamingManager && ContentStreamingManager->ContentDownloaded) {
        OnScanCompleted();
        return;
    }
    eng::Log::Info("Downloading hasn't finished yet");
    SwitchTo(Loading, true);
    SlideBackground(1.0f);
    StageCompleted(IntroStage::CamGranted);
}

void UI_Intro::OnScanCompleted() {
    if (auto* page = Page.Get()) page->Hide();
    if (auto* app = UI_App.Get()) {
        app->Show();
    } else {
        eng::Log::Error("[UI] UI_Intro has no UI_App to hand over to");
    }
    // Two stages are raised in a row: subscribers of ScanCompleted run before those of
    // IntroFinished, which remains as the current stage.
    StageCompleted(IntroStage::ScanCompleted);
    StageCompleted(IntroStage::IntroFinished);
}

void UI_Intro::OnMapModeChosen() { StartSequence(MapMode()); }

// Runs as a sequence because clearing the cache can take many frames; the loading page is shown
// first and stays up during the wait. The intro's page is hidden only when the "Map" scene opens.
eng::Sequence UI_Intro::MapMode() {
    SwitchTo(LoadingMap, false);
    if (auto* permissions = permissionManager.Get()) permissions->EnableLocation();
    // AR content is cleared only for users whose map is unlocked; for others the cached bundles
    // stay.
    if (eng::Prefs::GetInt(kMapUnlockedPreference) == 1) co_await ClearCachedARContent();
    co_await eng::SecondsRealtime(kMapPauseSeconds);
    SubscribeOnSceneOpened("Map", [this] {
        if (auto* page = Page.Get()) page->Hide();
        if (auto* map = Map.Get()) map->Show();
    });
    StageCompleted(IntroStage::MapModeSelected);
}

std::vector<std::string> UI_Intro::SplitCachedKeys(const std::string& text) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start <= text.size()) {
        // Empty pieces are dropped and spaces are kept: "a,,b," gives "a" and "b". After the last
        // piece, start becomes size + 1, which ends the loop; an empty text yields no keys.
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) keys.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return keys;
}

// Clears the keys one at a time, waiting for each before the next. A key that fails is logged and
// passed over. The stored list is deleted only after the last key, so a run cut short begins again
// with the whole list.
eng::Sequence UI_Intro::ClearCachedARContent() {
    auto keys = SplitCachedKeys(eng::Prefs::GetString(kCachedKeysPreference));
    eng::Log::Info("[DeleteAddressablesContent] Found {} cached keys to process", keys.size());
    for (const auto& key : keys) {
        eng::Log::Info("[DeleteAddressablesContent] Clearing cache for key: {}", key);
        // When set, this function replaces the content system for the clearing and must call back
        // for each key, or the sequence waits on.
        if (clearCachedBundles) {
            // The clearer may answer after this intro is gone: the flag outlives the sequence.
            auto done = std::make_shared<bool>(false);
            clearCachedBundles(key, [done] { *done = true; });
            // The wait tests a plain pointer: `done` keeps the flag alive until the sequence moves on.
            bool* finished = done.get();
            co_await eng::Until([finished] { return *finished; });
            continue;
        }
        auto operation = eng::ContentSystem::Get().ClearDependencyCacheAsync(key);
        const auto* clearing = &operation;  // lives in this frame for the whole wait
        co_await eng::Until([clearing] { return clearing->IsDone(); });
        if (!operation.Succeeded())
            eng::Log::Warning("[DeleteAddressablesContent] Could not clear {}: {}", key, operation.Error());
    }
    eng::Prefs::DeleteKey(kCachedKeysPreference);
    eng::Prefs::Save();
    eng::Log::Info("[DeleteAddressablesContent] Finished deleting Addressables content for map mode.");
}

void UI_Intro::OnGetTicketsPressed() {
    if (!IsWebAddress(ticketsUrl)) {
        eng::Log::Warning("[UI] The tickets address is not a web address; nothing opened");
        return;
    }
    eng::NativeServices::Get().Urls().Open(ticketsUrl);
}

// The error is remembered even when it is not shown yet: with waitForLanguageSelection set, and
// before OnARModeChosen has run, only the flag is stored and OnARModeChosen shows the page.
void UI_Intro::OnErrorOccured(bool waitForLanguageSelection) {
    showErrorBlob = true;
    if (waitForLanguageSelection && !languageSelected) return;
    HandleError();
}

void UI_Intro::HandleError() {
    SwitchTo(ErrorBlobPage, false);
    // Blocked after the switch to the error page, so that a permission answer arriving later,
    // which switches with onlyUnblocked, does not replace it.
    if (auto* switcher = CollectionSwitcher.Get()) switcher->Block();
    StageCompleted(IntroStage::ErrorShowed);
}

// Ids come from one counter for all stages, so they do not repeat between them. A stage that has
// already completed is not replayed: the callback waits for the next completion.
UI_Intro::StageCallbackId UI_Intro::SubscribeOnStageCompletedEvent(IntroStage stage, StageCallback callback) {
    StageCallbackId id = nextCallbackId++;
    onStageCompletedEvents[stage].emplace_back(id, std::move(callback));
    return id;
}

// An unknown stage or id is ignored, so removing the same callback twice does nothing the second
// time.
void UI_Intro::UnsubscribeFromOnStageCompletedEvent(IntroStage stage, StageCallbackId id) {
    auto list = onStageCompletedEvents.find(stage);
    if (list == onStageCompletedEvents.end()) return;
    auto& callbacks = list->second;
    auto found = std::find_if(callbacks.begin(), callbacks.end(), [id](const auto& entry) { return entry.first == id; });
    if (found != callbacks.end()) callbacks.erase(found);
}

void UI_Intro::StageCompleted(IntroStage newStage) {
    // Set before the callbacks, so the stage is already current while they run. Because they run
    // from a copy, one that is removed meanwhile is still called this time, and one that is added
    // waits for the next.
    currentStage = newStage;
    auto list = onStageCompletedEvents.find(newStage);
    if (list == onStageCompletedEvents.end()) return;
    // A copy: callbacks may subscribe or unsubscribe while the stage runs.
    auto callbacks = list->second;
    for (auto& [id, callback] : callbacks)
        if (callback) callback();
}

void UI_Intro::SubscribeOnSceneOpened(const std::string& scene, std::function<void()> callback) {
    auto* init = InitManager::Instance.Get();
    if (!init) {
        eng::Log::Error("[UI] No InitManager: the intro cannot follow the opening of \"{}\"", scene);
        return;
    }
    // The InitManager may keep the callback longer than this page exists, so it holds a Ref and
    // tests it, which keeps the captured `this` from being used after destruction.
    eng::Ref<UI_Intro> self(this);
    init->SubscribeOnSceneOpened(scene, [self, callback = std::move(callback)] {
        if (self) callback();
    });
}

void UI_Intro::SwitchTo(const eng::Ref<Kit::UI::Page>& page, bool onlyUnblocked) {
    auto* switcher = CollectionSwitcher.Get();
    if (!switcher) {
        eng::Log::Error("[UI] UI_Intro has no CollectionSwitcher");
        return;
    }
    if (onlyUnblocked) {
        switcher->SmartSwitchToIfUnblocked(page.Get(), nullptr);
    } else {
        switcher->SmartSwitchTo(page.Get(), nullptr);
    }
}

// The AR path calls this with 0.25, 0.5, 0.75 and 1.0, from language selection to loading, so the
// picture moves a quarter per step.
void UI_Intro::SlideBackground(float progress) {
    if (auto* background = Background.Get()) background->FadeProgress(progress);
}

// Wraps a step for a permission request whose answer may come after the intro is destroyed; the
// step is then skipped.
std::function<void()> UI_Intro::WhileAlive(void (UI_Intro::*action)()) {
    return [self = eng::Ref<UI_Intro>(this), action] {
        if (auto* intro = self.Get()) (intro->*action)();
    };
}

void UI_Intro::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(Background, "Background");
    v.Field(UI_App, "UI_App");
    v.Field(Map, "Map");
    // Declared as a promise, not injected like the managers below, so its uses check for an empty
    // reference first.
    v.Promise(ContentStreamingManager, "ContentStreamingManager");
    v.Field(CollectionSwitcher, "CollectionSwitcher");
    v.Field(StartPage, "StartPage");
    v.Field(LanguageSelect, "LanguageSelect");
    v.Field(Microphone, "Microphone");
    v.Field(Camera, "Camera");
    v.Field(Loading, "Loading");
    v.Field(LoadingMap, "LoadingMap");
    v.Field(ErrorBlobPage, "ErrorBlobPage");
    v.Field(InMuseumIntroPage, "InMuseumIntroPage");
    v.Field(ProgressText, "ProgressText");
    v.Field(startPageAutoNext, "startPageAutoNext");
    v.Field(errorBlob, "errorBlob");
    v.Field(introOurWebsiteButton, "introOurWebsiteButton");
    v.Inject(permissionManager, "permissionManager");
    v.Inject(languageSelectSettings, "languageSelectSettings");
    v.Inject(FlexibleContentDelivery, "FlexibleContentDelivery");
    v.Field(ticketsUrl, "ticketsUrl");
    v.Field(languageSelected, "languageSelected");
    eng::Behaviour::VisitFields(v);
}
