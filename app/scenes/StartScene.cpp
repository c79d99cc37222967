// The start scene "Init": the services of start-up and the start screen (splash, blocker, the
// loading screen and its own no-internet page). It stays loaded for the whole run.

#include <cmath>
#include <memory>

#include "app/content/FlexibleContentDelivery.h"
#include "app/content/RemoteConfigManagerUtils.h"
#include "app/data/DatabaseManager.h"
#include "app/device/AnalyticsManager.h"
#include "app/device/PermissionManager.h"
#include "app/kit/ui/Page.h"
#include "app/kit/ui/SmartPageCollectionSwitcher.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/SceneKit.h"
#include "app/foundation/DependencyFiller.h"
#include "app/foundation/CurrentTime.h"
#include "app/foundation/DynamicValues.h"
#include "engine/l10n/LocalizationSystem.h"
#include "app/startup/InitManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace AppScenes {

namespace {

// The bell that greets the first start inside the museum: 1.5 s of a decaying 880 Hz tone.
std::shared_ptr<eng::AudioClip> BellClip() {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->name = "InitBell";
    clip->frequency = 22050;
    clip->channels = 1;
    // Multiplying before dividing keeps the one and a half seconds in whole numbers: 22050 * 3 / 2
    // is 33075 frames, while 3 / 2 on its own would give 1.
    const int frames = clip->frequency * 3 / 2;
    clip->samples.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / clip->frequency;
        // The peak of 12000 stays well inside the 16-bit range, so the cast cannot overflow. The
        // tone starts at zero, and by 1.5 s the decay, exp(-4.5), has brought it down to about
        // 133, so the clip ends almost silent.
        clip->samples[static_cast<size_t>(i)] =
            static_cast<std::int16_t>(12000.0 * std::exp(-3.0 * t) * std::sin(2.0 * 3.14159265358979 * 880.0 * t));
    }
    return clip;
}

}  // namespace

// Creates two root objects, "Init" with the services and "InitCanvas" with the screens, and
// connects them by filling the fields of InitManager. The services come first because the error
// page's button and the page references need the manager to exist.
void BuildStartScene(eng::SceneBuilder& s) {
    auto& services = s.Object("Init");
    services.Add<DependencyFiller>().SCOPE = kStart;
    auto& remoteConfig = services.Add<RemoteConfigManagerUtils>();
    auto& delivery = services.Add<FlexibleContentDelivery>();
    delivery.remoteConfig = &remoteConfig;
    auto& database = services.Add<DatabaseManager>();
    auto& permissions = services.Add<PermissionManager>();
    auto& location = services.CreateChild("LocationProvider");
    // The provider starts inactive, and the permission manager gets the reference through which it
    // can be reached.
    location.SetActive(false);
    permissions.locationProvider = eng::Ref<eng::SceneObject>(&location);
    services.Add<Tools::DynamicValues>();
    // The localization settings' global group holds the live clock the status texts format.
    auto& globals = eng::LocalizationSystem::Get().Variables(Tools::DynamicValues::kGroup);
    // The variable group belongs to the localization system and not to this scene, so a clock may
    // already be there when the scene is built again. The check keeps that one and avoids adding a
    // second under the same name.
    if (!globals.FindAs<Tools::CurrentTime>(Tools::DynamicValues::kCurrentTimeVariable))
        globals.Add(Tools::DynamicValues::kCurrentTimeVariable, std::make_shared<Tools::CurrentTime>());
    services.Add<AnalyticsManager>().contentDelivery = &delivery;
    auto& init = services.Add<InitManager>();
    init.flexibleContentDelivery = &delivery;
    init.remoteConfig = &remoteConfig;
    init.databaseManager = &database;
    init.initSceneCamera = &services.CreateChild("InitCamera").Add<eng::Camera>();
    auto& bell = services.CreateChild("InitBell").Add<eng::AudioSource>();
    bell.clip = BellClip();
    init.initBellAudio = &bell;

    auto& canvasObject = s.Object("InitCanvas");
    init.initSceneCanvas = &canvasObject.Add<eng::Canvas>();
    canvasObject.Add<eng::RectTransform>();

    // This outer page is shown from the start, but the two pages inside it are hidden, so neither
    // the loading screen nor the error appears until it is asked for.
    auto& pages = SceneKit::AddPage(canvasObject, "Pages", true);
    auto& switcher = pages.GetSceneObject().Add<Kit::UI::SmartPageCollectionSwitcher>();
    switcher.Page = &pages;
    auto& startUI = SceneKit::AddPage(pages.GetSceneObject(), "StartUI");
    SceneKit::AddLabel(startUI.GetSceneObject(), "Loading", SceneKit::kUiTable, "Init_Loading");
    auto& errorPage = SceneKit::AddPage(pages.GetSceneObject(), "InitErrorBlob");
    SceneKit::AddLabel(errorPage.GetSceneObject(), "Message", SceneKit::kUiTable, "Error_NoInternet");
    // The click handler keeps a Ref and not the raw pointer, so a tap does nothing if the manager
    // no longer exists.
    eng::Ref<InitManager> manager(&init);
    SceneKit::AddButton(errorPage.GetSceneObject(), "Close", 0, SceneKit::kUiTable, "Error_Close", [manager] {
        if (auto* m = manager.Get()) m->CloseApp();
    });
    // The switcher is given its pages by this list, not by their place under "Pages": a page added
    // there must be listed here as well.
    switcher.Pages = {eng::Ref<Kit::UI::Page>(&startUI), eng::Ref<Kit::UI::Page>(&errorPage)};
    init.startUI = &startUI;
    init.initErrorBlob = &errorPage;
    init.collectionSwitcher = &switcher;

    // Order of creation matters among the canvas's children, as later ones lie on top: the splash
    // covers "Pages" and is itself covered by the blocker.
    auto& splash = SceneKit::AddPage(canvasObject, "VolumeSplash");
    SceneKit::AddLabel(splash.GetSceneObject(), "Title", SceneKit::kUiTable, "Splash_Title");
    init.volumeSplash = &splash;
    // The opaque cover is on top and shown until the splash has played.
    init.blocker = &SceneKit::AddPage(canvasObject, "Blocker", true);
}

}  // namespace AppScenes
