// The UI scene "UI": the intro with its pages and error page, the background that slides as the
// intro advances, the app shell's page, the map page and the settings panel with the languages.

#include <iterator>

#include "app/data/LocalizationHelper.h"
#include "app/kit/ui/BlockableSmartPageCollectionSwitcher.h"
#include "app/kit/ui/Page.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_GenericToggle.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/screens/UI_Intro_Background.h"
#include "app/screens/UI_LanguageSelectSettings.h"
#include "app/screens/UI_SettingsPanel.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace AppScenes {

namespace {

struct Language {
    const char* code;
    const char* entry;  // the button's label
};
constexpr Language kLanguages[] = {{"cs", "Language_Czech"}, {"en", "Language_English"}};

}  // namespace

void BuildUIScene(eng::SceneBuilder& s) {
    auto& canvas = s.Object("Canvas");
    canvas.Add<eng::Canvas>();
    canvas.Add<eng::RectTransform>();

    auto& backgroundPage = SceneKit::AddPage(canvas, "Background");
    auto& picture = SceneKit::UiObject(backgroundPage.GetSceneObject(), "Picture");
    auto& pictureRect = *picture.GetComponent<eng::RectTransform>();
    pictureRect.anchorMin = {0.5f, 0};
    pictureRect.anchorMax = {0.5f, 1};
    pictureRect.sizeDelta = {2160, 0};
    picture.Add<eng::UIImage>().raycastTarget = false;
    auto& background = backgroundPage.GetSceneObject().Add<UI_Intro_Background>();
    background.Page = &backgroundPage;
    background.BackgroundRect = &pictureRect;

    auto& settingsPage = SceneKit::AddPage(canvas, "Settings");
    auto& settings = settingsPage.GetSceneObject().Add<UI_SettingsPanel>();
    settings.Page = &settingsPage;
    auto& languages = SceneKit::UiObject(settingsPage.GetSceneObject(), "Languages");
    auto& languageSettings = languages.Add<UI_LanguageSelectSettings>();
    int row = 0;
    for (const auto& language : kLanguages) {
        auto& toggleObject = SceneKit::UiObject(languages, std::string("Toggle ") + language.code);
        auto& toggleRect = *toggleObject.GetComponent<eng::RectTransform>();
        toggleRect.anchorMin = {0.1f, 0.1f + 0.15f * static_cast<float>(row)};
        toggleRect.anchorMax = {0.9f, 0.2f + 0.15f * static_cast<float>(row)};
        auto& track = toggleObject.Add<eng::UIImage>();
        auto& knob = SceneKit::UiObject(toggleObject, "Knob");
        auto& toggle = toggleObject.Add<UI_GenericToggle>();
        toggle.graphic = knob.GetComponent<eng::RectTransform>();
        toggle.image = &track;
        languageSettings.toggles.emplace_back(&toggle);
        languageSettings.languages.emplace_back(language.code);
        ++row;
    }

    auto& appPage = SceneKit::AddPage(canvas, "App");
    SceneKit::AddLabel(appPage.GetSceneObject(), "Title", SceneKit::kUiTable, "App_Title");
    auto& app = appPage.GetSceneObject().Add<UI_App>();
    app.Page = &appPage;
    auto& mapPage = SceneKit::AddPage(canvas, "MapPage");
    SceneKit::AddLabel(mapPage.GetSceneObject(), "Title", SceneKit::kUiTable, "Map_Title");

    auto& introPage = SceneKit::AddPage(canvas, "Intro");
    auto& introObject = introPage.GetSceneObject();
    auto& switcher = introObject.Add<Kit::UI::BlockableSmartPageCollectionSwitcher>();
    switcher.Page = &introPage;
    auto& intro = introObject.Add<UI_Intro>();
    intro.Page = &introPage;
    intro.Background = &background;
    intro.UI_App = &app;
    intro.Map = &mapPage;
    intro.CollectionSwitcher = &switcher;
    intro.languageSelectSettings = &languageSettings;
    struct IntroPage {
        eng::Ref<Kit::UI::Page>* slot;
        const char* name;
        const char* text;
    };
    const IntroPage pages[] = {
        {&intro.StartPage, "StartPage", "Intro_Start"},
        {&intro.LanguageSelect, "LanguageSelect", "Intro_Language"},
        {&intro.Microphone, "Microphone", "Intro_Microphone"},
        {&intro.Camera, "Camera", "Intro_Camera"},
        {&intro.Loading, "Loading", "Intro_Loading"},
        {&intro.LoadingMap, "LoadingMap", "Intro_LoadingMap"},
        {&intro.ErrorBlobPage, "ErrorBlobPage", "Intro_Error"},
        {&intro.InMuseumIntroPage, "InMuseumIntroPage", "Intro_InMuseum"},
    };
    for (const auto& p : pages) {
        auto& page = SceneKit::AddPage(introObject, p.name);
        SceneKit::AddLabel(page.GetSceneObject(), "Title", SceneKit::kUiTable, p.text);
        *p.slot = &page;
        switcher.Pages.emplace_back(&page);
    }

    eng::Ref<UI_Intro> introRef(&intro);
    SceneKit::AddButton(intro.StartPage->GetSceneObject(), "Start", 0, SceneKit::kUiTable, "Intro_StartButton",
                        [introRef] {
                            if (auto* i = introRef.Get()) i->OnStartClicked();
                        });
    eng::Ref<UI_LanguageSelectSettings> settingsRef(&languageSettings);
    row = 0;
    for (const auto& language : kLanguages) {
        std::string code = language.code;
        SceneKit::AddButton(intro.LanguageSelect->GetSceneObject(), code, row++, SceneKit::kUiTable, language.entry,
                            [introRef, settingsRef, code] {
                                if (auto* l = settingsRef.Get()) l->SelectLanguage(code);
                                if (auto* i = introRef.Get()) i->OnLanguageSelected();
                            });
    }
    SceneKit::AddButton(intro.InMuseumIntroPage->GetSceneObject(), "AR", 1, SceneKit::kUiTable, "Intro_ARButton",
                        [introRef] {
                            if (auto* i = introRef.Get()) i->OnARModeChosen();
                        });
    SceneKit::AddButton(intro.InMuseumIntroPage->GetSceneObject(), "Map", 0, SceneKit::kUiTable, "Intro_MapButton",
                        [introRef] {
                            if (auto* i = introRef.Get()) i->OnMapModeChosen();
                        });

    auto& loading = *intro.Loading;
    auto& progress = SceneKit::UiObject(loading.GetSceneObject(), "Progress");
    auto& progressText = progress.Add<eng::Text>();
    progressText.raycastTarget = false;
    intro.ProgressText = &progressText;

    auto& blobObject = SceneKit::UiObject(intro.ErrorBlobPage->GetSceneObject(), "Blob");
    auto& errorText = blobObject.Add<eng::Text>();
    errorText.raycastTarget = false;
    auto& errorString = blobObject.Add<eng::LocalizeStringEvent>();
    eng::Ref<eng::Text> errorTarget(&errorText);
    errorString.OnUpdateString.Add(errorText, [errorTarget](const std::string& value) {
        if (auto* t = errorTarget.Get()) t->text = value;
    });
    auto& errorBlob = blobObject.Add<UI_IntroErrorBlob>();
    errorBlob.UI_Intro = &intro;
    errorBlob.errorText = &errorString;
    errorBlob.localizedErrors = {{IntroErrorType::NotEnoughSpace, {SceneKit::kUiTable, "Error_NotEnoughSpace"}},
                                 {IntroErrorType::NoInternet, {SceneKit::kUiTable, "Error_NoInternet"}}};
    eng::Ref<UI_IntroErrorBlob> blobRef(&errorBlob);
    SceneKit::AddButton(intro.ErrorBlobPage->GetSceneObject(), "Close", 0, SceneKit::kUiTable, "Error_Close",
                        [blobRef] {
                            if (auto* b = blobRef.Get()) b->CloseApp();
                        });
    intro.errorBlob = &errorBlob;
}

}  // namespace AppScenes
