#pragma once
// The intro in a UI scene of its own, on top of a start scene with the services it needs
// (start-up manager, permissions, content delivery), and an AR scene "Main" with the downloader.

#include <string>
#include <vector>

#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/device/PermissionManager.h"
#include "app/kit/ui/BlockableSmartPageCollectionSwitcher.h"
#include "app/kit/ui/Page.h"
#include "engine/ui/Text.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_GenericToggle.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/screens/UI_Intro_Background.h"
#include "app/screens/UI_LanguageSelectSettings.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/foundation/DependencyFiller.h"
#include "app/startup/InitManager.h"
#include "engine/native/PermissionRequester.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace eng {
class LocalizeStringEvent;
}

namespace test {

class IntroFixture : public KitFixture {
protected:
    static constexpr float kBackgroundWidth = 2000.0f;

    IntroFixture();

    // Loads the start scene and the UI scene; `beforeStart` runs between the UI scene's load and
    // the intro's start (where the start-up reports its errors).
    void Launch(const std::function<void()>& beforeStart = nullptr);
    // Opens "Main" with the downloader; runs the frames until it has opened.
    void OpenMain();
    void OpenMap();

    // Every completed stage, in order.
    std::vector<IntroStage> stages;
    std::vector<IntroStage> StagesSince(size_t from) const {
        return {stages.begin() + static_cast<std::ptrdiff_t>(from), stages.end()};
    }
    size_t Count(IntroStage stage) const;

    // The page the intro's switcher shows now (null: none).
    Kit::UI::Page* Current() const { return intro->CollectionSwitcher->CurrentPage.Get(); }
    float BackgroundX() const;

    eng::ScriptedPermissionRequester* requester = nullptr;
    FlexibleContentDelivery* delivery = nullptr;
    PermissionManager* permissions = nullptr;
    UI_Intro* intro = nullptr;
    UI_IntroErrorBlob* errorBlob = nullptr;
    UI_App* app = nullptr;
    UI_Intro_Background* background = nullptr;
    UI_LanguageSelectSettings* languageSettings = nullptr;
    std::vector<UI_GenericToggle*> toggles;
    eng::LocalizeStringEvent* errorText = nullptr;
    Kit::UI::Page* mapPage = nullptr;
    eng::Text* progressText = nullptr;
    ContentStreamingManager* downloader = nullptr;

private:
    void DefineScenes();
};

}  // namespace test
