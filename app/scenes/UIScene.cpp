// The UI scene "UI": the intro with its pages and error page, the background that slides as the
// intro advances, the app shell's page, the map page, the settings panel with the languages and
// the mute control, and the overlays of the AR mode: the QR reticles with their confirm overlay,
// the document page, the audio player and the face-filter options. The references that the AR
// scene's context manager and modules read live on "UIReferences", registered by its filler.

#include <iterator>

#include "app/ar/UI_FilterOptions.h"
#include "app/ar/UI_Reticle.h"
#include "app/ar/UI_ReticlesManager.h"
#include "app/content/UI_CloudImage.h"
#include "app/data/LocalizationHelper.h"
#include "app/device/AudioManager.h"
#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/BlockableSmartPageCollectionSwitcher.h"
#include "app/kit/ui/Page.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/MapScreensScenePart.h"
#include "app/scenes/ShellScenePart.h"
#include "app/qr/AudioModuleReferenceProvider.h"
#include "app/qr/DocumentModuleReferenceProvider.h"
#include "app/scenes/SceneKit.h"
#include "app/scenes/UiStyle.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_AudioPlayer.h"
#include "app/screens/UI_AudioToggleAnim.h"
#include "app/screens/UI_Document.h"
#include "app/screens/UI_DocumentBGResizer.h"
#include "app/screens/UI_GenericToggle.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/screens/UI_Intro_Background.h"
#include "app/screens/UI_LanguageSelect.h"
#include "app/screens/UI_LanguageSelectSettings.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/startup/ContextManagerReferenceProvider.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace AppScenes {

namespace {

struct Language {
    const char* code;
    const char* entry;  // the switch's label
};
constexpr Language kLanguages[] = {{"cs", "Language_Czech"}, {"en", "Language_English"}};

// The look (palette, type scale, styling helpers) lives in UiStyle.
using UiStyle::kAccent;
using UiStyle::kInk;
using UiStyle::kLight;
using UiStyle::kPanel;
using UiStyle::kPaper;
using UiStyle::Place;
using UiStyle::Style;

// A page of a class derived from Kit::UI::Page, hidden by its scene data until its context shows it.
template <class P>
P& AddOwnPage(eng::SceneObject& parent, const std::string& name) {
    auto& object = SceneKit::UiObject(parent, name);
    auto& group = object.Add<eng::CanvasGroup>();
    group.alpha = 0;
    group.interactable = false;
    group.blocksRaycasts = false;
    auto& page = object.Add<P>();
    page.canvasGroup = &group;
    return page;
}

// A button at an explicit place, with a label from the UI table.
eng::Button& PlacedButton(eng::SceneObject& parent, const std::string& name, eng::Vector2 anchorMin,
                          eng::Vector2 anchorMax, const std::string& entry, eng::Color background,
                          std::function<void()> onClick) {
    auto& button = SceneKit::AddButton(parent, name, 0, SceneKit::kUiTable, entry, std::move(onClick));
    auto& object = button.GetSceneObject();
    Place(object, anchorMin, anchorMax);
    UiStyle::ButtonLook(button, background);
    return button;
}

struct Overlays {
    UI_Document* document = nullptr;
    UI_AudioPlayer* audio = nullptr;
    Kit::UI::Page* confirm = nullptr;
};

// The document page: the paper background, the cloud picture, the title, the text with its
// "more info" part and the link button, and the close control.
UI_Document& BuildDocumentPage(eng::SceneObject& canvas, DocumentModuleReferenceProvider& refs) {
    auto& document = AddOwnPage<UI_Document>(canvas, "Document");
    auto& page = document.GetSceneObject();

    auto& backgroundObject = SceneKit::UiObject(page, "Background");
    auto& backgroundRect = *backgroundObject.GetComponent<eng::RectTransform>();
    backgroundRect.anchorMin = backgroundRect.anchorMax = {0.5f, 0.5f};
    auto& background = backgroundObject.Add<eng::UIImage>();
    background.sprite = "background_old_paper_texture";
    background.color = kPaper;
    background.raycastTarget = true;  // the page takes the taps that miss its controls
    auto& resizer = backgroundObject.Add<UI_DocumentBGResizer>();
    resizer.rectTransform = &backgroundRect;
    resizer.parentRectTransform = page.GetComponent<eng::RectTransform>();

    auto& content = SceneKit::UiObject(page, "Content");
    auto& contentRect = Place(content, {0.07f, 0.06f}, {0.93f, 0.9f});

    auto& titleContainer = SceneKit::UiObject(content, "TitleContainer");
    auto& titleContainerRect = Place(titleContainer, {0, 0.89f}, {1, 1});
    auto& title = SceneKit::UiObject(titleContainer, "Title");
    auto& titleText = UiStyle::Title(title.Add<eng::Text>(), UiStyle::kTitleSize, kInk, eng::TextAnchor::MiddleCenter);
    titleText.raycastTarget = false;
    auto& titleString = title.Add<eng::LocalizeStringEvent>();
    eng::Ref<eng::Text> titleTarget(&titleText);
    titleString.OnUpdateString.Add(titleText, [titleTarget](const std::string& value) {
        if (auto* t = titleTarget.Get()) t->text = value;
    });

    auto& picture = SceneKit::UiObject(content, "Picture");
    Place(picture, {0.08f, 0.6f}, {0.92f, 0.87f});
    auto& pictureImage = picture.Add<eng::UIImage>();
    pictureImage.raycastTarget = false;
    pictureImage.SetEnabled(false);
    auto& cloud = picture.Add<UI_CloudImage>();
    cloud.image = &pictureImage;
    auto& loadingMarker = SceneKit::AddLabel(picture, "Loading", SceneKit::kUiTable, "Document_Loading");
    Style(loadingMarker, 36, kInk, eng::TextAnchor::MiddleCenter);
    loadingMarker.GetSceneObject().SetActive(false);
    auto& errorMarker = SceneKit::AddLabel(picture, "Error", SceneKit::kUiTable, "Document_PictureError");
    Style(errorMarker, 36, kInk, eng::TextAnchor::MiddleCenter);
    errorMarker.GetSceneObject().SetActive(false);
    cloud.loadingSprite = &loadingMarker.GetSceneObject();
    cloud.errorSprite = &errorMarker.GetSceneObject();

    auto& body = SceneKit::UiObject(content, "Text");
    Place(body, {0, 0.27f}, {1, 0.58f});
    auto& bodyText = Style(body.Add<eng::Text>(), 40, kInk, eng::TextAnchor::UpperLeft);
    bodyText.raycastTarget = false;
    // The module splits the translation into the text and its "more info" part itself.
    auto& bodyString = body.Add<eng::LocalizeStringEvent>();

    auto& moreTitle = SceneKit::AddLabel(content, "MoreInfoTitle", SceneKit::kUiTable, "Document_MoreInfo");
    Place(moreTitle.GetSceneObject(), {0, 0.21f}, {1, 0.26f});
    Style(moreTitle, 44, kInk, eng::TextAnchor::MiddleLeft);
    moreTitle.GetSceneObject().SetActive(false);
    auto& more = SceneKit::UiObject(content, "MoreInfoText");
    Place(more, {0, 0.1f}, {1, 0.2f});
    auto& moreText = Style(more.Add<eng::Text>(), 36, kInk, eng::TextAnchor::UpperLeft);
    moreText.raycastTarget = false;

    auto& linkContainer = SceneKit::UiObject(content, "LinkContainer");
    auto& linkContainerRect = Place(linkContainer, {0.15f, 0}, {0.85f, 0.08f});
    PlacedButton(linkContainer, "Link", {0, 0}, {1, 1}, "Document_Link", kAccent, [] {});
    linkContainer.SetActive(false);

    eng::Ref<UI_Document> documentRef(&document);
    PlacedButton(page, "Close", {0.76f, 0.92f}, {0.96f, 0.97f}, "Document_Close", kPanel, [documentRef] {
        if (auto* d = documentRef.Get()) d->Close();
    });

    refs.documentContent = &contentRect;
    refs.documentBackground = &background;
    refs.documentImage = &cloud;
    refs.documentText = &bodyText;
    refs.documentLocalizedText = &bodyString;
    refs.documentTitleContainer = &titleContainerRect;
    refs.documentMoreInfoTitle = &moreTitle.GetSceneObject();
    refs.documentMoreInfoText = &moreText;
    refs.externalVideoLinkContainer = &linkContainerRect;
    return document;
}

// The audio player: a panel at the bottom with play and pause (one shown at a time), the seek
// slider and the remaining time.
UI_AudioPlayer& BuildAudioPage(eng::SceneObject& canvas) {
    auto& player = AddOwnPage<UI_AudioPlayer>(canvas, "AudioPlayer");
    auto& page = player.GetSceneObject();
    Place(page, {0, 0}, {1, 0.16f});
    // Opaque: the shell's buttons below it must not show through the player.
    page.Add<eng::UIImage>().color = {kPanel.r, kPanel.g, kPanel.b, 1.0f};

    eng::Ref<UI_AudioPlayer> playerRef(&player);
    auto toggle = [playerRef] {
        if (auto* p = playerRef.Get()) p->TogglePlay();
    };
    auto& play = PlacedButton(page, "Play", {0.04f, 0.28f}, {0.32f, 0.72f}, "Audio_Play", kAccent, toggle);
    auto& pause = PlacedButton(page, "Pause", {0.04f, 0.28f}, {0.32f, 0.72f}, "Audio_Pause", kAccent, toggle);
    play.GetSceneObject().SetActive(false);

    auto& sliderObject = SceneKit::UiObject(page, "Slider");
    Place(sliderObject, {0.36f, 0.46f}, {0.78f, 0.54f});
    auto& sliderTrack = sliderObject.Add<eng::UIImage>();
    sliderTrack.sprite = UiStyle::kButtonSprite;
    sliderTrack.color = UiStyle::kAccentSoft;
    auto& slider = sliderObject.Add<eng::Slider>();
    slider.onPointerDown.Add(player, [playerRef] {
        if (auto* p = playerRef.Get()) p->SliderMouseDown();
    });
    slider.onPointerUp.Add(player, [playerRef] {
        if (auto* p = playerRef.Get()) p->SliderMouseUp();
    });

    auto& time = SceneKit::UiObject(page, "Time");
    Place(time, {0.8f, 0.25f}, {0.97f, 0.75f});
    auto& timeText = Style(time.Add<eng::Text>(), 44, kLight, eng::TextAnchor::MiddleCenter);
    timeText.raycastTarget = false;
    timeText.text = "0:00";

    player.slider = &slider;
    player.playButton = &play.GetSceneObject();
    player.pauseButton = &pause.GetSceneObject();
    player.timeText = &timeText;
    return player;
}

// The reticles over the followed codes, and the confirm overlay (the QRCode context) that opens the
// active one.
Kit::UI::Page& BuildReticles(eng::SceneObject& canvas) {
    auto& reticlesObject = SceneKit::UiObject(canvas, "Reticles");
    auto& reticles = reticlesObject.Add<UI_ReticlesManager>();
    reticles.MaxReticles = 5;
    reticles.ReticleParent = reticlesObject.GetComponent<eng::RectTransform>();
    reticles.ReticlePrefab = [](eng::SceneObject& parent) -> UI_Reticle& {
        auto& object = SceneKit::UiObject(parent, "Reticle");
        auto& rect = *object.GetComponent<eng::RectTransform>();
        rect.anchorMin = rect.anchorMax = {0, 0};
        rect.sizeDelta = {80, 80};
        auto& frame = object.Add<eng::UIImage>();
        frame.sprite = "reticle_frame";
        auto& reticle = object.Add<UI_Reticle>();
        reticle.Reticle = &frame;
        reticle.OnColor = kLight;
        reticle.OffColor = {kLight.r, kLight.g, kLight.b, 0.45f};
        eng::Ref<UI_Reticle> reticleRef(&reticle);
        object.Add<eng::Button>().onClick.Add(reticle, [reticleRef] {
            if (auto* r = reticleRef.Get()) r->OnConfirmButtonClicked();
        });
        return reticle;
    };

    auto& confirm = SceneKit::AddPage(canvas, "QRConfirm");
    auto& confirmObject = confirm.GetSceneObject();
    Place(confirmObject, {0.06f, 0.18f}, {0.94f, 0.3f});
    confirmObject.Add<eng::UIImage>().color = kPanel;
    auto& hint = SceneKit::AddLabel(confirmObject, "Hint", SceneKit::kUiTable, "QR_Found");
    Place(hint.GetSceneObject(), {0.05f, 0.55f}, {0.95f, 0.95f});
    Style(hint, 40, kLight, eng::TextAnchor::MiddleCenter);
    eng::Ref<UI_ReticlesManager> reticlesRef(&reticles);
    PlacedButton(confirmObject, "Open", {0.25f, 0.08f}, {0.75f, 0.5f}, "QR_Open", kAccent, [reticlesRef] {
        if (auto* r = reticlesRef.Get()) r->OnClick();
    });
    reticles.ConfirmOverlay = &confirm;
    return confirm;
}

// The face-filter options: which social app opens the filter.
UI_FilterOptions& BuildFilterOptions(eng::SceneObject& canvas) {
    auto& page = SceneKit::AddPage(canvas, "FaceFilterOptions");
    auto& object = page.GetSceneObject();
    Place(object, {0.06f, 0.3f}, {0.94f, 0.7f});
    object.Add<eng::UIImage>().color = kPanel;
    auto& options = object.Add<UI_FilterOptions>();
    options.Page = &page;
    auto& title = SceneKit::AddLabel(object, "Title", SceneKit::kUiTable, "Filter_Title");
    Place(title.GetSceneObject(), {0.05f, 0.75f}, {0.95f, 0.95f});
    Style(title, 48, kLight, eng::TextAnchor::MiddleCenter);
    eng::Ref<UI_FilterOptions> optionsRef(&options);
    PlacedButton(object, "Instagram", {0.1f, 0.5f}, {0.9f, 0.68f}, "Filter_Instagram", kAccent, [optionsRef] {
        if (auto* o = optionsRef.Get()) o->OptionChosen(FilterOptions::Instagram);
    });
    PlacedButton(object, "Facebook", {0.1f, 0.28f}, {0.9f, 0.46f}, "Filter_Facebook", kAccent, [optionsRef] {
        if (auto* o = optionsRef.Get()) o->OptionChosen(FilterOptions::Facebook);
    });
    PlacedButton(object, "Close", {0.3f, 0.05f}, {0.7f, 0.2f}, "Filter_Close", kPanel, [optionsRef] {
        if (auto* o = optionsRef.Get()) o->Hide();
    });
    return options;
}

// A switch at the right end of a settings row: a pill track that takes the accent when on, and a
// round knob that slides across it.
UI_GenericToggle& BuildSwitch(eng::SceneObject& row) {
    auto& switchObject = SceneKit::UiObject(row, "Switch");
    auto& switchRect = *switchObject.GetComponent<eng::RectTransform>();
    switchRect.anchorMin = switchRect.anchorMax = {1, 0.5f};
    switchRect.pivot = {1, 0.5f};
    switchRect.sizeDelta = {128, 68};
    auto& track = switchObject.Add<eng::UIImage>();
    track.sprite = UiStyle::kButtonSprite;
    track.raycastTarget = false;
    auto& knob = SceneKit::UiObject(switchObject, "Knob");
    auto& knobRect = *knob.GetComponent<eng::RectTransform>();
    knobRect.anchorMin = knobRect.anchorMax = {0.5f, 0.5f};
    knobRect.sizeDelta = {54, 54};
    auto& knobImage = knob.Add<eng::UIImage>();
    knobImage.sprite = UiStyle::kRoundSprite;
    knobImage.color = UiStyle::kLight;
    knobImage.raycastTarget = false;
    auto& toggle = switchObject.Add<UI_GenericToggle>();
    toggle.graphic = &knobRect;
    toggle.image = &track;
    toggle.OnColor = UiStyle::kAccent;
    toggle.OffColor = UiStyle::kAccentSoft;
    toggle.togglePosition = 30;
    return toggle;
}

// A row of the settings panel between two heights: its label on the left in ink, a switch on the
// right, and the whole row taking the tap.
eng::SceneObject& BuildSettingsRow(eng::SceneObject& settingsPage, const std::string& name, float bottom, float top,
                                   const std::string& entry) {
    auto& row = SceneKit::UiObject(settingsPage, name);
    Place(row, {0.1f, bottom}, {0.9f, top});
    auto& label = SceneKit::AddLabel(row, "Label", SceneKit::kUiTable, entry);
    Place(label.GetSceneObject(), {0, 0}, {0.75f, 1});
    Style(label, UiStyle::kBodySize, kInk, eng::TextAnchor::MiddleLeft);
    auto& divider = SceneKit::UiObject(row, "Divider");
    Place(divider, {0, 0}, {1, 0});
    divider.GetComponent<eng::RectTransform>()->sizeDelta = {0, 2};
    auto& line = divider.Add<eng::UIImage>();
    line.color = UiStyle::kAccentSoft;
    line.raycastTarget = false;
    return row;
}

// The mute control of the settings panel: its label names the action, its switch shows the sound
// on; a tap toggles the sound.
UI_AudioToggleAnim& BuildMuteControl(eng::SceneObject& settingsPage, UI_SettingsPanel& settings) {
    auto& row = BuildSettingsRow(settingsPage, "Sound", 0.64f, 0.71f, "Settings_Mute");
    auto& toggle = BuildSwitch(row);
    auto& speaker = row.Add<UI_AudioToggleAnim>();
    speaker.mutedText = {SceneKit::kUiTable, "Settings_Mute"};
    speaker.unmutedText = {SceneKit::kUiTable, "Settings_Unmute"};
    speaker.localizeEvent = row.FindChild("Label")->GetComponent<eng::LocalizeStringEvent>();
    speaker.toggle = &toggle;
    row.Add<eng::UIImage>().color = {0, 0, 0, 0};  // the whole row takes the tap
    eng::Ref<UI_SettingsPanel> settingsRef(&settings);
    row.Add<eng::Button>().onClick.Add(speaker, [settingsRef] {
        if (auto* s = settingsRef.Get()) s->ToggleAudio();
    });
    return speaker;
}

}  // namespace

void BuildUIScene(eng::SceneBuilder& s) {
    auto& canvas = s.Object("Canvas");
    canvas.Add<eng::Canvas>();
    canvas.Add<eng::RectTransform>();

    // The shell's page, below the settings panel and the overlays that cover it.
    auto& appPage = SceneKit::AddPage(canvas, "App");
    auto& app = appPage.GetSceneObject().Add<UI_App>();
    app.Page = &appPage;
    app.PhotoThreshold = 0.5f;
    auto& statusText = BuildShellControls(appPage.GetSceneObject(), app);

    auto& settingsPage = SceneKit::AddPage(canvas, "Settings");
    auto& settings = settingsPage.GetSceneObject().Add<UI_SettingsPanel>();
    settings.Page = &settingsPage;
    settings.app = &app;
    auto& languages = SceneKit::UiObject(settingsPage.GetSceneObject(), "Languages");
    auto& languageSettings = languages.Add<UI_LanguageSelectSettings>();
    eng::Ref<UI_LanguageSelectSettings> languageSettingsRef(&languageSettings);
    auto& languageHeading = SceneKit::AddLabel(languages, "Heading", SceneKit::kUiTable, "Settings_Language");
    Place(languageHeading.GetSceneObject(), {0.1f, 0.555f}, {0.9f, 0.6f});
    Style(languageHeading, UiStyle::kCaptionSize, UiStyle::kInkSoft, eng::TextAnchor::LowerLeft);
    // One row per language, each named in its own language, the current one switched on.
    int row = 0;
    for (const auto& language : kLanguages) {
        const float top = 0.54f - 0.08f * static_cast<float>(row);
        auto& toggleObject = BuildSettingsRow(languages, std::string("Toggle ") + language.code, top - 0.07f, top,
                                              language.entry);
        auto& toggle = BuildSwitch(toggleObject);
        toggleObject.Add<eng::UIImage>().color = {0, 0, 0, 0};  // the whole row takes the tap
        std::string code = language.code;
        toggleObject.Add<eng::Button>().onClick.Add(languageSettings, [languageSettingsRef, code] {
            if (auto* l = languageSettingsRef.Get()) l->SelectLanguage(code);
        });
        languageSettings.toggles.emplace_back(&toggle);
        languageSettings.languages.emplace_back(language.code);
        ++row;
    }

    settings.UI_AudioToggleAnim = &BuildMuteControl(settingsPage.GetSceneObject(), settings);
    // Its buttons and the clear-data popup, drawn above the switches.
    BuildSettingsControls(settingsPage.GetSceneObject(), settings);

    // The AR mode's overlays, above the shell and below the intro. The providers sit on their own
    // object with the scene's filler: the screens above register themselves.
    auto& references = s.Object("UIReferences");
    auto& contextRefs = references.Add<ContextManagerReferenceProvider>();
    auto& documentRefs = references.Add<DocumentModuleReferenceProvider>();
    auto& audioRefs = references.Add<AudioModuleReferenceProvider>();
    auto& confirm = BuildReticles(canvas);
    auto& document = BuildDocumentPage(canvas, documentRefs);
    auto& audioPlayer = BuildAudioPage(canvas);
    app.UI_FilterOptions = &BuildFilterOptions(canvas);
    app.UI_SettingsPanel = &settings;
    app.UI_AudioPlayer = &audioPlayer;
    audioRefs.audioPage = &audioPlayer;
    // A document or a commentary covers the camera view: no scanning under them. The confirm
    // overlay belongs to scanning.
    contextRefs.contextUIs = {
        UIContext{UIContextType::Audio, &audioPlayer, /*hideStatusBar=*/false, /*ARScanningEnabled=*/false},
        UIContext{UIContextType::QRCode, &confirm, false, true},
        UIContext{UIContextType::Document, &document, true, false},
        UIContext{UIContextType::Settings, &settingsPage, true, false},
    };
    contextRefs.statusText = &statusText;
    references.Add<DependencyFiller>().SCOPE = kUI;
    auto& mapPage = SceneKit::AddPage(canvas, "MapPage");
    BuildMapScreens(mapPage);

    auto& introPage = SceneKit::AddPage(canvas, "Intro");
    auto& introObject = introPage.GetSceneObject();
    // The background slides behind the intro's pages and goes with the intro: the shell shows
    // the camera's view.
    auto& backgroundPage = SceneKit::AddPage(introObject, "Background");
    auto& picture = SceneKit::UiObject(backgroundPage.GetSceneObject(), "Picture");
    auto& pictureRect = *picture.GetComponent<eng::RectTransform>();
    pictureRect.anchorMin = {0.5f, 0};
    pictureRect.anchorMax = {0.5f, 1};
    pictureRect.sizeDelta = {2160, 0};
    auto& pictureImage = picture.Add<eng::UIImage>();
    pictureImage.raycastTarget = false;
    pictureImage.color = UiStyle::kBackdrop;
    auto& background = backgroundPage.GetSceneObject().Add<UI_Intro_Background>();
    background.Page = &backgroundPage;
    background.BackgroundRect = &pictureRect;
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
        {&intro.LanguageSelect, "LanguageSelect", nullptr},  // titled by the language list
        {&intro.Microphone, "Microphone", "Intro_Microphone"},
        {&intro.Camera, "Camera", "Intro_Camera"},
        {&intro.Loading, "Loading", "Intro_Loading"},
        {&intro.LoadingMap, "LoadingMap", "Intro_LoadingMap"},
        {&intro.ErrorBlobPage, "ErrorBlobPage", "Intro_Error"},
        {&intro.InMuseumIntroPage, "InMuseumIntroPage", "Intro_InMuseum"},
    };
    for (const auto& p : pages) {
        auto& page = SceneKit::AddPage(introObject, p.name);
        if (p.text) {
            auto& title = SceneKit::AddLabel(page.GetSceneObject(), "Title", SceneKit::kUiTable, p.text);
            UiStyle::IntroTitle(title);
        }
        *p.slot = &page;
        switcher.Pages.emplace_back(&page);
    }

    eng::Ref<UI_Intro> introRef(&intro);
    SceneKit::AddButton(intro.StartPage->GetSceneObject(), "Start", 0, SceneKit::kUiTable, "Intro_StartButton",
                        [introRef] {
                            if (auto* i = introRef.Get()) i->OnStartClicked();
                        });
    // The language page lists the locales the tables have; a choice lets the intro go on.
    auto& languageList = BuildLanguageList(*intro.LanguageSelect);
    languageList.OnLanguageSelected.Add(languageList, [introRef] {
        if (auto* i = introRef.Get()) i->OnLanguageSelected();
    });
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
    Place(progress, {0.1f, 0.4f}, {0.9f, 0.5f});
    Style(progressText, UiStyle::kHeadingSize, UiStyle::kAccent, eng::TextAnchor::MiddleCenter);
    progressText.raycastTarget = false;
    intro.ProgressText = &progressText;

    auto& blobObject = SceneKit::UiObject(intro.ErrorBlobPage->GetSceneObject(), "Blob");
    auto& errorText = blobObject.Add<eng::Text>();
    Place(blobObject, {0.1f, 0.3f}, {0.9f, 0.55f});
    Style(errorText, UiStyle::kBodySize, kInk, eng::TextAnchor::UpperCenter);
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
