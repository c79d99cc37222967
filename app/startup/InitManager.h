#pragma once
// Brings the app up from the start scene: the launch-link codes, the splash, the remote
// configuration, the local-server check, the catalog, the content database and the translation
// patcher, then the UI scene. Afterwards it opens and closes the other scenes on request and
// reports the first start-up error to the intro.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/screens/IntroStage.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

namespace eng {
class AudioSource;
class Camera;
class Canvas;
class Scene;
}  // namespace eng
namespace Kit::UI {
class Page;
class SmartPageCollectionSwitcher;
}  // namespace Kit::UI
class DatabaseManager;
class FlexibleContentDelivery;
class RemoteConfigManagerUtils;

class InitManager : public eng::Behaviour {
public:
    enum class InitState : std::int32_t { Initializing = 0, Success = 1, Error = 2 };

    static constexpr const char* kBypassNetLanCode = "BypassNetLan-3k9$h%z";
    static constexpr const char* kForceMapCode = "QA7-mPwRbHt3Jc";
    static constexpr const char* kForceArCode = "QA7-vLnGdKe5Ws";
    static constexpr const char* kForceModeKey = "FORCEMODE";
    static constexpr const char* kWifiOverrideDateKey = "WIFI-OverrideDate";
    static constexpr const char* kInitBellPlayedKey = "InitBellPlayed";

    eng::Ref<FlexibleContentDelivery> flexibleContentDelivery;
    eng::Ref<RemoteConfigManagerUtils> remoteConfig;
    eng::Ref<DatabaseManager> databaseManager;
    eng::Ref<eng::Camera> initSceneCamera;
    eng::Ref<eng::Canvas> initSceneCanvas;
    eng::Ref<Kit::UI::SmartPageCollectionSwitcher> collectionSwitcher;
    eng::Ref<Kit::UI::Page> initErrorBlob;
    eng::Ref<Kit::UI::Page> blocker;
    eng::Ref<Kit::UI::Page> volumeSplash;
    eng::Ref<Kit::UI::Page> startUI;
    eng::Ref<eng::AudioSource> initBellAudio;

    static eng::Ref<InitManager> Instance;

    IntroErrorType error = IntroErrorType::None;
    bool isMainClosing = false;

    void VisitFields(eng::FieldVisitor& v) override;

    // One-shot callbacks for the next load (or unload) of a scene; several run in order.
    void SubscribeOnSceneOpened(const std::string& name, std::function<void()> onLoaded);
    void SubscribeOnSceneClosed(const std::string& name, std::function<void()> onUnloaded);
    void OnSceneLoaded(eng::Scene& scene);
    void OnSceneUnloaded(eng::Scene& scene);

    void CloseApp();
    void DeinitARAndSwitchToMap();

    InitState ConfigInitState() const { return configInitState; }
    InitState AddressablesInitState() const { return addressablesInitState; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

private:
    void StoreLaunchLinkCodes();
    eng::Sequence RunStartSequence();
    void InitUI();
    void HandleErrors();
    void InitAR();
    void InitMap();
    void UnloadMap();
    void RingBellOnFirstMuseumStart();
    eng::Sequence CloseMainForMap();
    void OpenScene(const std::string& name, std::function<void()> onLoaded);
    void CloseScene(const std::string& name, std::function<void()> onUnloaded);

    InitState configInitState = InitState::Initializing;
    InitState addressablesInitState = InitState::Initializing;
    std::map<std::string, std::function<void()>> onSceneLoadedEvents;
    std::map<std::string, std::function<void()>> onSceneUnloadedEvents;
    std::uint64_t loadedHandler = 0;
    std::uint64_t unloadedHandler = 0;
};
