#include "app/scenes/MapScreensScenePart.h"

#include <string>

#include "app/kit/ui/Page.h"
#include "app/scenes/MapMarkersScenePart.h"
#include "app/scenes/SceneKit.h"
#include "app/scenes/UiStyle.h"
#include "app/screens/UI_AboutMuseumShareButtons.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "app/screens/UI_ExplanationText.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"

namespace AppScenes {

namespace {

// The map mode is the house style's paper with dark ink; the bar is the dark glass of the AR
// overlays.
constexpr eng::Color kMapScreensPaper = UiStyle::kPaper;
constexpr eng::Color kMapScreensInk = UiStyle::kInk;
constexpr eng::Color kMapScreensBar = UiStyle::kPanel;
constexpr eng::Color kMapScreensLight = UiStyle::kLight;
constexpr eng::Color kMapScreensAccent = UiStyle::kAccent;

// The demo museum's social addresses.
constexpr const char* kMuseumInstagram = "https://instagram.example/brodec.museum";
constexpr const char* kMuseumTikTok = "https://tiktok.example/@brodec.museum";
constexpr const char* kMuseumFacebook = "https://facebook.example/brodec.museum";
constexpr const char* kMuseumGoogleMaps = "https://maps.google.example/?q=City+Museum+Brodec";

constexpr float kMapScreensBarTop = 0.08f;
constexpr float kMapScreensLineBottom = 0.905f;

eng::RectTransform& MapScreensPlace(eng::SceneObject& object, eng::Vector2 anchorMin, eng::Vector2 anchorMax) {
    return UiStyle::Place(object, anchorMin, anchorMax);
}

eng::Text& MapScreensLabel(eng::SceneObject& parent, const std::string& name, const std::string& entry,
                           eng::Vector2 anchorMin, eng::Vector2 anchorMax, int fontSize, eng::Color color,
                           eng::TextAnchor alignment) {
    auto& text = SceneKit::AddLabel(parent, name, SceneKit::kUiTable, entry);
    MapScreensPlace(text.GetSceneObject(), anchorMin, anchorMax);
    text.fontSize = fontSize;
    text.color = color;
    text.alignment = alignment;
    return text;
}

eng::Button& MapScreensButton(eng::SceneObject& parent, const std::string& name, const std::string& entry,
                              eng::Vector2 anchorMin, eng::Vector2 anchorMax, eng::Color background, int fontSize,
                              std::function<void()> onClick) {
    auto& button = SceneKit::AddButton(parent, name, 0, SceneKit::kUiTable, entry, std::move(onClick));
    auto& object = button.GetSceneObject();
    MapScreensPlace(object, anchorMin, anchorMax);
    object.GetComponent<eng::UIImage>()->color = background;
    if (auto* label = object.GetComponentInChildren<eng::Text>(true)) {
        label->fontSize = fontSize;
        label->color = kMapScreensLight;
        label->alignment = eng::TextAnchor::MiddleCenter;
    }
    return button;
}

// A page of one tab: the area between the explanation line and the bar, on paper, with a title.
Kit::UI::Page& MapScreensTabPage(eng::SceneObject& mapPage, const std::string& name, const std::string& title) {
    auto& page = SceneKit::AddPage(mapPage, name);
    auto& object = page.GetSceneObject();
    MapScreensPlace(object, {0, kMapScreensBarTop}, {1, kMapScreensLineBottom});
    object.Add<eng::UIImage>().color = kMapScreensPaper;  // takes the taps meant for the map below
    MapScreensLabel(object, "Title", title, {0.07f, 0.88f}, {0.93f, 0.97f}, 60, kMapScreensInk,
                    eng::TextAnchor::MiddleLeft);
    return page;
}

// The "about the museum" page: a short text and the four social links.
void BuildAboutMuseum(Kit::UI::Page& homePage) {
    auto& object = homePage.GetSceneObject();
    MapScreensLabel(object, "Text", "About_Text", {0.07f, 0.45f}, {0.93f, 0.86f}, 40, kMapScreensInk,
                    eng::TextAnchor::UpperLeft);
    auto& share = SceneKit::UiObject(object, "Share");
    MapScreensPlace(share, {0.07f, 0.06f}, {0.93f, 0.4f});
    auto& buttons = share.Add<UI_AboutMuseumShareButtons>();
    buttons.InstagramLink = kMuseumInstagram;
    buttons.TikTokLink = kMuseumTikTok;
    buttons.FacebookLink = kMuseumFacebook;
    buttons.GoogleMapsLink = kMuseumGoogleMaps;
    eng::Ref<UI_AboutMuseumShareButtons> ref(&buttons);
    struct Link {
        const char* name;
        const char* entry;
        void (UI_AboutMuseumShareButtons::*open)();
    };
    const Link links[] = {{"Instagram", "Share_Instagram", &UI_AboutMuseumShareButtons::ShareIG},
                          {"TikTok", "Share_TikTok", &UI_AboutMuseumShareButtons::ShareTikTok},
                          {"Facebook", "Share_Facebook", &UI_AboutMuseumShareButtons::ShareFB},
                          {"Google", "Share_Google", &UI_AboutMuseumShareButtons::ShareGoogle}};
    float top = 1;
    for (const auto& link : links) {
        auto open = link.open;
        MapScreensButton(share, link.name, link.entry, {0, top - 0.22f}, {1, top}, kMapScreensAccent, 40,
                         [ref, open] {
                             if (auto* b = ref.Get()) (b->*open)();
                         });
        top -= 0.26f;
    }
}

}  // namespace

UI_ButtonsOverlay& BuildMapScreens(Kit::UI::Page& mapPage) {
    auto& map = mapPage.GetSceneObject();

    auto& lineObject = SceneKit::UiObject(map, "ExplanationText");
    MapScreensPlace(lineObject, {0, kMapScreensLineBottom}, {1, 1});
    lineObject.Add<eng::UIImage>().color = kMapScreensBar;
    auto& lineText = MapScreensLabel(lineObject, "Text", "Explanation_Map", {0.06f, 0}, {0.94f, 1}, 40,
                                     kMapScreensLight, eng::TextAnchor::MiddleLeft);
    auto& line = lineObject.Add<UI_ExplanationText>();
    line.stringEvent = lineText.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    line.explanationAboutMuseumLocalizedString = {SceneKit::kUiTable, "Explanation_AboutMuseum"};
    line.explanationPOIFavoriteListLocalizedString = {SceneKit::kUiTable, "Explanation_Favorites"};
    line.explanationMapLocalizedString = {SceneKit::kUiTable, "Explanation_Map"};
    line.explanationProfileSettingsLocalizedString = {SceneKit::kUiTable, "Explanation_ProfileSettings"};
    line.explanationPOIListViewLocalizedString = {SceneKit::kUiTable, "Explanation_List"};
    line.explanationPOIDetailsLocalizedString = {SceneKit::kUiTable, "Explanation_Details"};

    auto& barObject = SceneKit::UiObject(map, "ButtonsOverlay");
    MapScreensPlace(barObject, {0, 0}, {1, kMapScreensBarTop});
    barObject.Add<eng::UIImage>().color = kMapScreensBar;
    auto& bar = barObject.Add<UI_ButtonsOverlay>();
    bar.explanationText = &line;

    bar.homePage = &MapScreensTabPage(map, "HomePage", "About_Title");
    BuildAboutMuseum(*bar.homePage);
    bar.favoritesPage = &MapScreensTabPage(map, "FavoritesPage", "Favorites_Title");
    bar.listPage = &MapScreensTabPage(map, "ListPage", "List_Title");
    bar.settingsPage = &MapScreensTabPage(map, "ProfileSettingsPage", "ProfileSettings_Title");
    bar.detailsPage = &MapScreensTabPage(map, "DetailsPage", "Details_Title");

    eng::Ref<UI_ButtonsOverlay> ref(&bar);
    struct Tab {
        const char* name;
        const char* entry;
        eng::Ref<eng::Button> UI_ButtonsOverlay::*button;
        void (UI_ButtonsOverlay::*press)();
    };
    const Tab tabs[] = {
        {"Home", "Tab_Home", &UI_ButtonsOverlay::homeButton, &UI_ButtonsOverlay::OnHomePressed},
        {"Favorites", "Tab_Favorites", &UI_ButtonsOverlay::favoritesButton, &UI_ButtonsOverlay::OnFavoritesPressed},
        {"Map", "Tab_Map", &UI_ButtonsOverlay::mapButton, &UI_ButtonsOverlay::OnMapPressed},
        {"List", "Tab_List", &UI_ButtonsOverlay::listButton, &UI_ButtonsOverlay::OnListPressed},
        {"Settings", "Tab_Settings", &UI_ButtonsOverlay::settingsButton, &UI_ButtonsOverlay::OnSettingsPressed},
    };
    float left = 0;
    for (const auto& tab : tabs) {
        auto press = tab.press;
        auto& button = MapScreensButton(barObject, tab.name, tab.entry, {left + 0.01f, 0.12f},
                                        {left + 0.19f, 0.88f}, {0, 0, 0, 0}, 32, [ref, press] {
                                            if (auto* b = ref.Get()) (b->*press)();
                                        });
        bar.*tab.button = &button;
        left += 0.2f;
    }
    // The map page opens on the map itself.
    bar.mapButton->interactable = false;
    BuildMapMarkers(mapPage, bar);
    return bar;
}

}  // namespace AppScenes
