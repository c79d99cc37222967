/*
 * Runs start-up as one coroutine, launched from Start: fades, remote configuration, local-server
 * ping, addressables, database, translations and last the UI scene. The configuration and
 * addressables callbacks report back by changing a state field that the coroutine polls. Scene
 * work goes through OpenScene and CloseScene, which file a callback under the scene's name; the
 * engine's loaded and unloaded events, subscribed in OnEnable, run it once. After the UI scene
 * loads, intro stages drive the AR and map scenes through the same path.
 */
#include "app/startup/InitManager.h"

#include <chrono>

#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/content/RemoteConfigManagerUtils.h"
#include "app/data/DatabaseManager.h"
#include "app/data/LocalizationSetup.h"
#include "app/kit/ui/Page.h"
#include "app/kit/ui/SmartPageCollectionSwitcher.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/foundation/DI.h"
#include "app/foundation/DateTimeHelper.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

eng::Ref<InitManager> InitManager::Instance;

namespace {

using Availability = FlexibleContentDelivery::ServerAvailability;

void FadePage(const eng::Ref<Kit::UI::Page>& page, bool shown, float length, const char* name) {
    if (auto* p = page.Get()) {
        p->FadeTo(shown, nullptr, length);
    } else {
        eng::Log::Warning("[INIT] No {} page to fade", name);
    }
}

// Skips a reference that yields nothing. Member functions call it as ::SetEnabled, because an
// unqualified name is looked up among the class's own and inherited members first.
template <class C>
void SetEnabled(const eng::Ref<C>& component, bool enabled) {
    if (auto* c = component.Get()) c->SetEnabled(enabled);
}

}  // namespace

void InitManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(flexibleContentDelivery, "flexibleContentDelivery");
    v.Field(remoteConfig, "remoteConfig");
    v.Field(databaseManager, "databaseManager");
    v.Field(initSceneCamera, "initSceneCamera");
    v.Field(initSceneCanvas, "initSceneCanvas");
    v.Field(collectionSwitcher, "collectionSwitcher");
    v.Field(initErrorBlob, "initErrorBlob");
    v.Field(blocker, "blocker");
    v.Field(volumeSplash, "volumeSplash");
    v.Field(startUI, "startUI");
    v.Field(initBellAudio, "initBellAudio");
    eng::Behaviour::VisitFields(v);
}

void InitManager::Awake() {
    Instance = eng::Ref<InitManager>(this);
    StoreLaunchLinkCodes();
}

void InitManager::OnDestroy() {
    // A newer component may have taken over Instance in its own Awake; its reference must survive
    // the end of this one.
    if (Instance.Get() == this) Instance = {};
}

// Matches the end of the launch address, whatever precedes it, and acts on the first code that
// fits, so one launch stores one preference at most. When nothing matches, values from earlier
// launches stay as they are.
void InitManager::StoreLaunchLinkCodes() {
    std::string url = eng::Platform::LaunchUrl();
    if (url.empty()) return;
    if (url.ends_with(kBypassNetLanCode)) {
        eng::LocalTime now = eng::Engine::Current().Clock().Now();
        // The stored time lies one hour ahead: a launch at 10:00 UTC stores the text for 11:00
        // UTC.
        now.utc += std::chrono::hours(1);
        eng::Prefs::SetString(kWifiOverrideDateKey, Tools::DateTimeHelper::FormatRoundTrip(now));
    } else if (url.ends_with(kForceMapCode)) {
        eng::Prefs::SetString(kForceModeKey, "MAP");
    } else if (url.ends_with(kForceArCode)) {
        eng::Prefs::SetString(kForceModeKey, "AR");
    }
}

void InitManager::OnEnable() {
    auto& scenes = eng::Engine::Current().Scenes();
    loadedHandler = scenes.sceneLoaded.Add(*this, [this](eng::Scene& scene) { OnSceneLoaded(scene); });
    unloadedHandler = scenes.sceneUnloaded.Add(*this, [this](eng::Scene& scene) { OnSceneUnloaded(scene); });
}

void InitManager::OnDisable() {
    auto& scenes = eng::Engine::Current().Scenes();
    scenes.sceneLoaded.Remove(loadedHandler);
    scenes.sceneUnloaded.Remove(unloadedHandler);
}

void InitManager::Start() { StartSequence(RunStartSequence()); }

namespace {
void Combine(std::map<std::string, std::function<void()>>& events, const std::string& name,
             std::function<void()> callback) {
    if (!callback) return;
    auto& slot = events[name];
    if (!slot) {
        slot = std::move(callback);
        return;
    }
    // The old callable moves into the closure before the slot is overwritten. Adding A, B, then C
    // nests as ((A, B), C), which runs them in that order.
    slot = [first = std::move(slot), second = std::move(callback)] {
        first();
        second();
    };
}

// The entry is taken out before its callbacks run, so that one of them may subscribe again for
// the next time.
void RunOnce(std::map<std::string, std::function<void()>>& events, const std::string& name) {
    auto it = events.find(name);
    if (it == events.end()) return;
    auto callbacks = std::move(it->second);
    events.erase(it);
    if (callbacks) callbacks();
}
}  // namespace

void InitManager::SubscribeOnSceneOpened(const std::string& name, std::function<void()> onLoaded) {
    Combine(onSceneLoadedEvents, name, std::move(onLoaded));
}

void InitManager::SubscribeOnSceneClosed(const std::string& name, std::function<void()> onUnloaded) {
    Combine(onSceneUnloadedEvents, name, std::move(onUnloaded));
}

void InitManager::OnSceneLoaded(eng::Scene& scene) {
    eng::Log::Info("OnSceneLoaded: {}", scene.Name());
    RunOnce(onSceneLoadedEvents, scene.Name());
}

void InitManager::OnSceneUnloaded(eng::Scene& scene) {
    eng::Log::Info("OnSceneUnloaded: {}", scene.Name());
    RunOnce(onSceneUnloadedEvents, scene.Name());
}

// The callback is filed before the load is requested, so the loaded event cannot arrive ahead of
// it. Filing goes by name alone: whichever load of that scene finishes first runs it.
void InitManager::OpenScene(const std::string& name, std::function<void()> onLoaded) {
    SubscribeOnSceneOpened(name, std::move(onLoaded));
    eng::Engine::Current().Scenes().LoadSceneAsync(name);
}

void InitManager::CloseScene(const std::string& name, std::function<void()> onUnloaded) {
    SubscribeOnSceneClosed(name, std::move(onUnloaded));
    eng::Engine::Current().Scenes().UnloadSceneAsync(name);
}

void InitManager::CloseApp() {
    eng::Log::Info("Close app");
    eng::Platform::Quit();
}

eng::Sequence InitManager::RunStartSequence() {
    // The service callbacks capture this reference instead of a raw pointer, because they may fire
    // after the component is gone; they then do nothing.
    eng::Ref<InitManager> self(this);
    co_await eng::Seconds(1);
    FadePage(volumeSplash, true, 1.0f, "splash");
    co_await eng::Seconds(4);
    FadePage(volumeSplash, false, 1.0f, "splash");
    co_await eng::Seconds(1);
    FadePage(blocker, false, 2.0f, "blocker");
    FadePage(startUI, true, 2.0f, "start");
    co_await eng::Seconds(2);

    // The state is set before the request: the result of a callback that answers at once would
    // otherwise be overwritten, and the wait below would never end.
    configInitState = InitState::Initializing;
    remoteConfig->InitializeRemoteConfig(
        [self] {
            if (auto* m = self.Get()) m->configInitState = InitState::Success;
        },
        [self] {
            if (auto* m = self.Get()) m->configInitState = InitState::Error;
        });
    co_await eng::While([this] { return configInitState == InitState::Initializing; });

    // Without a configuration the sequence stops here: the database gets no address, the UI scene
    // is not opened, and the switcher goes to the error page.
    if (configInitState == InitState::Error) {
        eng::Log::Error("[INIT] Cannot initialize remote config");
        eng::Log::Error("[INIT] Couldn't initialize config and local server is not available => no internet error");
        if (auto* switcher = collectionSwitcher.Get()) switcher->SmartSwitchTo(initErrorBlob.Get(), nullptr);
        co_return;
    }

    flexibleContentDelivery->PingLocalServer();
    // Any state other than Requested ends the wait, so a server found unavailable does not hold up
    // the start.
    co_await eng::While([this] { return flexibleContentDelivery->localServerAvailability == Availability::Requested; });

    addressablesInitState = InitState::Initializing;
    flexibleContentDelivery->InitAddressables(
        [self] {
            if (auto* m = self.Get()) m->addressablesInitState = InitState::Success;
        },
        [self] {
            if (auto* m = self.Get()) m->addressablesInitState = InitState::Error;
        });
    co_await eng::While([this] { return addressablesInitState == InitState::Initializing; });

    // Unlike a configuration failure, this does not stop the start. The error is kept in the field
    // until the UI scene has loaded, when HandleErrors passes it to the error blob.
    if (addressablesInitState == InitState::Error) {
        eng::Log::Error("[INIT] Addressables cannot be initialized");
        eng::Log::Error("Show no internet error");
        error = IntroErrorType::NoInternet;
    } else {
        eng::Log::Info("[INIT] Addressables initialized");
    }

    eng::Log::Info("LocalizationStatus: {}",
                   eng::LocalizationStatusName(eng::LocalizationSystem::Get().InitializationStatus()));

    // A local server whose state is still unknown counts as unavailable: no address is used that
    // was never checked.
    const bool localAvailable = flexibleContentDelivery->checkLocalContentServer &&
                                flexibleContentDelivery->localServerAvailability == Availability::Available;
    // With the check switched on and the state Available, the local address is used; with the
    // check off, even an Available server leads to DbUrl.
    const std::string address = localAvailable ? remoteConfig->LocalServerAddress() : remoteConfig->DbUrl();
    eng::Log::Info("Initializing with url: {}", address);
    databaseManager->Init(address, remoteConfig->ApiKey());
    LocalizationSetup::Init(*databaseManager);

    InitUI();
    if (localAvailable) RingBellOnFirstMuseumStart();
}

void InitManager::RingBellOnFirstMuseumStart() {
    // The presence of the key counts, not its value. It is written even when no audio source is
    // set, so the bell gets one chance.
    if (eng::Prefs::HasKey(kInitBellPlayedKey)) return;
    if (auto* bell = initBellAudio.Get()) bell->Play();
    eng::Prefs::SetInt(kInitBellPlayedKey, 1);
    eng::Prefs::Save();
}

void InitManager::InitUI() {
    eng::Log::Info("[INIT] Start UI");
    eng::Ref<InitManager> self(this);
    // This work waits for the loaded event because UI_Intro is expected from the UI scene. A
    // stored error is shown before the stage handlers are attached, and the start canvas is
    // disabled last, even when no intro was found.
    OpenScene("UI", [self] {
        auto* m = self.Get();
        if (!m) return;
        m->HandleErrors();
        if (auto* intro = DI::TryGet<UI_Intro>()) {
            intro->SubscribeOnStageCompletedEvent(IntroStage::ARModeSelected, [self] {
                if (auto* mm = self.Get()) mm->InitAR();
            });
            intro->SubscribeOnStageCompletedEvent(IntroStage::MapModeSelected, [self] {
                if (auto* mm = self.Get()) mm->InitMap();
            });
            intro->SubscribeOnStageCompletedEvent(IntroStage::MapHomeClicked, [self] {
                if (auto* mm = self.Get()) mm->UnloadMap();
            });
        } else {
            eng::Log::Error("[INIT] The UI scene brought no UI_Intro");
        }
        ::SetEnabled(m->initSceneCanvas, false);
        eng::Log::Info("[INIT] Init process done successfully");
    });
}

void InitManager::HandleErrors() {
    eng::Log::Info("Handle error {}", IntroErrorTypeName(error));
    if (error == IntroErrorType::None) return;
    eng::Log::Info("[INIT] Init done with error: {}", IntroErrorTypeName(error));
    auto* blob = DI::TryGet<UI_IntroErrorBlob>();
    eng::Log::Info("Error blob: {}", blob ? blob->GetSceneObject().Name() : std::string("null"));
    if (blob) blob->Show(error);
}

void InitManager::InitAR() {
    eng::Log::Info("[INIT] Start AR");
    eng::Ref<InitManager> self(this);
    // The streaming manager is looked up after loading, gets its dependencies resolved, and
    // prepares its content before downloads start. The start camera goes off even when no manager
    // is found.
    OpenScene("Main", [self] {
        auto* m = self.Get();
        if (!m) return;
        if (auto* streaming = DI::TryGet<ContentStreamingManager>()) {
            DI::Resolve(*streaming);
            streaming->InitContent();
            streaming->StartContentDownloading();
        } else {
            eng::Log::Error("[INIT] The AR scene brought no ContentStreamingManager");
        }
        ::SetEnabled(m->initSceneCamera, false);
    });
}

void InitManager::InitMap() {
    eng::Log::Info("[INIT] Start Map");
    eng::Ref<InitManager> self(this);
    OpenScene("Map", [self] {
        if (auto* m = self.Get()) ::SetEnabled(m->initSceneCamera, false);
    });
}

// Reverses InitMap's camera switch: the start camera returns once the map scene is unloaded, not
// when the unload is requested.
void InitManager::UnloadMap() {
    eng::Log::Info("[UNLOAD] Close Map");
    eng::Ref<InitManager> self(this);
    CloseScene("Map", [self] {
        if (auto* m = self.Get()) ::SetEnabled(m->initSceneCamera, true);
    });
}

void InitManager::DeinitARAndSwitchToMap() { StartSequence(CloseMainForMap()); }

// isMainClosing stays set from the request until the unload callback, so a second call in between
// ends at once and does not file the callback twice. The sequence itself finishes after one frame
// and does not wait for the unload.
eng::Sequence InitManager::CloseMainForMap() {
    if (isMainClosing) co_return;
    isMainClosing = true;
    eng::Ref<InitManager> self(this);
    CloseScene("Main", [self] {
        auto* m = self.Get();
        if (!m) return;
        if (auto* intro = DI::TryGet<UI_Intro>()) intro->OnMapModeChosen();
        if (auto* app = DI::TryGet<UI_App>(); app && app->Page.Get()) app->Page->Hide();
        m->isMainClosing = false;
    });
    co_await eng::NextFrame();
}
