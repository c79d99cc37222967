/*
 * Sets up the services and scenes that an intro test runs on. The constructor swaps in scripted
 * permissions and in-memory locales, then registers a builder for each scene; the objects come
 * into being when Launch, OpenMain or OpenMap loads those scenes. While a builder runs, it stores
 * raw pointers to its components in the fixture's members, so a test can use them only after the
 * matching load. From Launch on, the completed intro stages collect in one list, which Count
 * reads.
 */
#include "tests/app/screens/IntroFixture.h"

#include <algorithm>
#include <memory>

#include "app/data/LocalizationHelper.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/l10n/MemoryTableSource.h"
#include "engine/native/NativeServices.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/RectTransform.h"

namespace test {

namespace {

// No string table is listed, so a key such as "error_space" gets no text from this source.
constexpr const char* kLocales = R"({"format":1,
  "locales":[{"code":"en","name":"English"},{"code":"cs","name":"Čeština"},{"code":"de","name":"Deutsch"}],
  "startupLocale":"en","stringTables":[],"assetTables":[]})";

}  // namespace

IntroFixture::IntroFixture() {
    auto scripted = std::make_unique<eng::ScriptedPermissionRequester>(eng::PermissionAnswer::Granted);
    // The raw pointer is taken before the move empties `scripted`; from then on the native
    // services own the requester and tests only borrow it.
    requester = scripted.get();
    engine->System<eng::NativeServices>().SetPermissions(std::move(scripted));
    auto source = std::make_shared<eng::MemoryTableSource>();
    source->Set("localization.json", kLocales);
    eng::LocalizationSystem::Get().Configure(source);
    LocalizationHelper::InitializeService(nullptr);
    DefineScenes();
}

void IntroFixture::DefineScenes() {
    engine->Scenes().Define("Start", [this](eng::SceneBuilder& s) {
        auto& root = s.Object("Services");
        root.Add<DependencyFiller>().SCOPE = "Start";
        root.Add<InitManager>();
        permissions = &root.Add<PermissionManager>();
        delivery = &root.Add<FlexibleContentDelivery>();
        delivery->localServerAvailability = FlexibleContentDelivery::ServerAvailability::Unavailable;
    });
    engine->Scenes().Define("UI", [this](eng::SceneBuilder& s) {
        auto& canvas = s.Object("Canvas");
        canvas.Add<eng::Canvas>();
        canvas.Add<eng::RectTransform>();

        auto& bgPage = AddPage(canvas, "Background");
        auto& picture = bgPage.GetSceneObject().CreateChild("Picture");
        auto& pictureRect = picture.Add<eng::RectTransform>();
        pictureRect.sizeDelta = {kBackgroundWidth, 500};
        background = &bgPage.GetSceneObject().Add<UI_Intro_Background>();
        background->Page = &bgPage;
        background->BackgroundRect = &pictureRect;

        auto& settingsPage = AddPage(canvas, "Settings");
        auto& settings = settingsPage.GetSceneObject().Add<UI_SettingsPanel>();
        settings.Page = &settingsPage;
        auto& languages = settingsPage.GetSceneObject().CreateChild("Languages");
        languageSettings = &languages.Add<UI_LanguageSelectSettings>();
        // The builder appends to this member, so pointers from an earlier load of the scene have
        // to go first.
        toggles.clear();
        // Toggles and language codes are paired by index, so both lists grow in the same pass:
        // toggles[1] switches to languages[1], "cs". The codes have to be among those in kLocales.
        for (const char* code : {"en", "cs", "de"}) {
            auto& toggleObject = languages.CreateChild(std::string("Toggle ") + code);
            toggleObject.Add<eng::RectTransform>();
            auto& track = toggleObject.Add<eng::UIImage>();
            auto& knob = toggleObject.CreateChild("Knob").Add<eng::RectTransform>();
            auto& toggle = toggleObject.Add<UI_GenericToggle>();
            toggle.graphic = &knob;
            toggle.image = &track;
            toggles.push_back(&toggle);
            languageSettings->toggles.emplace_back(&toggle);
            languageSettings->languages.emplace_back(code);
        }

        auto& appPage = AddPage(canvas, "App");
        app = &appPage.GetSceneObject().Add<UI_App>();
        app->Page = &appPage;
        mapPage = &AddPage(canvas, "MapPage");

        auto& introPage = AddPage(canvas, "Intro");
        auto& introObject = introPage.GetSceneObject();
        auto& switcher = introObject.Add<Kit::UI::BlockableSmartPageCollectionSwitcher>();
        switcher.Page = &introPage;
        intro = &introObject.Add<UI_Intro>();
        intro->Page = &introPage;
        intro->Background = background;
        intro->UI_App = app;
        intro->Map = mapPage;
        intro->CollectionSwitcher = &switcher;
        // `slots` and `names` run in parallel: for i = 2 the loop creates the child "Microphone"
        // and stores it in intro->Microphone. A new page needs an entry at the same place in both,
        // because the loop takes its bound from `slots` alone.
        eng::Ref<Kit::UI::Page>* slots[] = {&intro->StartPage, &intro->LanguageSelect, &intro->Microphone,
                                           &intro->Camera,    &intro->Loading,        &intro->LoadingMap,
                                           &intro->ErrorBlobPage, &intro->InMuseumIntroPage};
        const char* names[] = {"StartPage", "LanguageSelect", "Microphone", "Camera",
                               "Loading",   "LoadingMap",     "ErrorBlobPage", "InMuseumIntroPage"};
        for (size_t i = 0; i < std::size(slots); ++i) {
            auto& page = AddPage(introObject, names[i]);
            *slots[i] = &page;
            switcher.Pages.emplace_back(&page);
        }
        // Needs intro->Loading, which the loop above has just filled; the same goes for
        // ErrorBlobPage below.
        auto& progress = intro->Loading->GetSceneObject().CreateChild("Progress");
        progress.Add<eng::RectTransform>();
        progressText = &progress.Add<eng::Text>();
        intro->ProgressText = progressText;

        auto& blobObject = intro->ErrorBlobPage->GetSceneObject().CreateChild("Blob");
        errorText = &blobObject.Add<eng::LocalizeStringEvent>();
        errorBlob = &blobObject.Add<UI_IntroErrorBlob>();
        // The blob and the intro point at each other, so both have to exist before either link is
        // set.
        errorBlob->UI_Intro = intro;
        errorBlob->errorText = errorText;
        // Two error types have a text here; a test that reports another one finds no entry in this
        // list.
        errorBlob->localizedErrors = {{IntroErrorType::NotEnoughSpace, {"UI Text", "error_space"}},
                                      {IntroErrorType::NoInternet, {"UI Text", "error_internet"}}};
        intro->errorBlob = errorBlob;
    });
    engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
        auto& root = s.Object("AR");
        root.Add<DependencyFiller>().SCOPE = "Main";
        downloader = &root.Add<ContentStreamingManager>();
    });
    engine->Scenes().Define("Map", [](eng::SceneBuilder& s) { s.Object("MapRoot"); });
}

void IntroFixture::Launch(const std::function<void()>& beforeStart) {
    engine->Scenes().LoadScene("Start");
    engine->Scenes().LoadScene("UI");
    // Subscribes before `beforeStart` and the first frame, so that stages completed in either are
    // recorded too. Each callback captures its own copy of `stage`. A stage left out of this list
    // never reaches `stages`, and Count would give 0 for it.
    for (auto stage : {IntroStage::Initialized, IntroStage::StartClicked, IntroStage::MicGranted,
                       IntroStage::CamGranted, IntroStage::ARModeSelected, IntroStage::MapModeSelected,
                       IntroStage::ScanCompleted, IntroStage::ErrorShowed, IntroStage::IntroFinished})
        intro->SubscribeOnStageCompletedEvent(stage, [this, stage] { stages.push_back(stage); });
    if (beforeStart) beforeStart();
    Step();
}

void IntroFixture::OpenMain() {
    // The load is asynchronous, so `downloader` is not to be used until the frames below have run.
    engine->Scenes().LoadSceneAsync("Main");
    Step(2);
}

void IntroFixture::OpenMap() {
    engine->Scenes().LoadSceneAsync("Map");
    Step(2);
}

// Repeats count: if StartClicked was completed twice, the result is 2, which lets a test tell a
// stage that fires once from one that fires again.
size_t IntroFixture::Count(IntroStage stage) const {
    return static_cast<size_t>(std::count(stages.begin(), stages.end(), stage));
}

float IntroFixture::BackgroundX() const { return background->BackgroundRect->anchoredPosition.x; }

}  // namespace test
