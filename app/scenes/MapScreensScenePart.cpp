/*
 * Builds what the visitor sees over the map: the explanation line on top, the search field, the
 * tab pages and the button bar at the bottom. BuildMapScreens is the entry point; small helpers
 * create and place single widgets, and larger ones fill a page and return the component that runs
 * it. Nearly all the work is wiring: each component gets references to the widgets it drives, and
 * button actions go through an eng::Ref that is tested before use. The pages are made first
 * because the lists and the details panel are built onto them, and the marker layer's visualizer
 * is connected last to the details panel and the search field.
 */
#include "app/scenes/MapScreensScenePart.h"

#include <string>

#include "app/content/UI_CloudImage.h"
#include "app/kit/ui/Page.h"
#include "app/map/UI_ArrangePOIList.h"
#include "app/map/UI_InfoButtonRotateAnim.h"
#include "app/map/UI_MapListViewToggle.h"
#include "app/map/UI_POICategoryButton.h"
#include "app/map/UI_POICategoryListElement.h"
#include "app/map/UI_POIDetailsPanel.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_UserLocationMarker.h"
#include "app/map/UI_POIListElement.h"
#include "app/map/UI_POIListPanel.h"
#include "app/map/UI_POISearchBar.h"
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
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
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
constexpr float kMapScreensSearchBottom = 0.84f;
// A list row's header (picture, name, distance, buttons) in pixels; the description opens below.
constexpr float kMapScreensRowHeight = 150;
// Sets both the width of a slot and the number of buttons a category row offers. The row's height
// is a separate fixed value in MapScreensCategoryRow, so a change here alters the proportions of
// the slots.
constexpr int kMapScreensCategoriesPerRow = 2;

eng::RectTransform& MapScreensPlace(eng::SceneObject& object, eng::Vector2 anchorMin, eng::Vector2 anchorMax) {
    return UiStyle::Place(object, anchorMin, anchorMax);
}

// The text comes from the entry in the UI string table. Callers that change the text later fetch
// the LocalizeStringEvent from the label's own object, so that component has to sit beside the
// eng::Text and not on a child.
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
    // Used without a null check: SceneKit::AddButton has to put the UIImage on the button's own
    // object. The label below is looked up among the children and may be absent, in which case
    // only its styling is skipped.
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
    // Stops at the top of the bar and the bottom of the explanation line, so both remain visible
    // and the visitor can still change tabs while a page is open.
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
    // One reference serves all four links. The handlers copy it, since they outlive this function,
    // and a tap does nothing once the share component is gone.
    eng::Ref<UI_AboutMuseumShareButtons> ref(&buttons);
    struct Link {
        const char* name;
        const char* entry;
        void (UI_AboutMuseumShareButtons::*open)();
    };
    // Each row ties a button to the member function that opens its address, so another link needs
    // a row here, a method and a link field on the component, and room in the column below.
    const Link links[] = {{"Instagram", "Share_Instagram", &UI_AboutMuseumShareButtons::ShareIG},
                          {"TikTok", "Share_TikTok", &UI_AboutMuseumShareButtons::ShareTikTok},
                          {"Facebook", "Share_Facebook", &UI_AboutMuseumShareButtons::ShareFB},
                          {"Google", "Share_Google", &UI_AboutMuseumShareButtons::ShareGoogle}};
    // Runs down the panel from its top edge. Each button is 0.22 high and the step is 0.26, which
    // leaves a gap of 0.04: the buttons span 0.78 to 1, 0.52 to 0.74, 0.26 to 0.48 and 0 to 0.22.
    // Four fill the panel exactly, so a fifth would fall below it.
    float top = 1;
    for (const auto& link : links) {
        // Copied out of the table because the lambda is called long after the local array has
        // ended; capturing the loop's reference would leave it dangling.
        auto open = link.open;
        MapScreensButton(share, link.name, link.entry, {0, top - 0.22f}, {1, top}, kMapScreensAccent, 40,
                         [ref, open] {
                             if (auto* b = ref.Get()) (b->*open)();
                         });
        top -= 0.26f;
    }
}


// A picture from the database server's image endpoint, drawn by the UIImage.
UI_CloudImage& MapScreensCloudPicture(eng::SceneObject& parent, const std::string& name, eng::Vector2 anchorMin,
                                      eng::Vector2 anchorMax) {
    auto& object = SceneKit::UiObject(parent, name);
    MapScreensPlace(object, anchorMin, anchorMax);
    auto& image = object.Add<eng::UIImage>();
    // The picture takes no taps, so they reach what lies behind it. In the category grid that is
    // the slot's own image, which belongs to the button.
    image.raycastTarget = false;
    auto& cloud = object.Add<UI_CloudImage>();
    cloud.image = &image;
    return cloud;
}

// A small round button with a label (the row's info, heart, website and navigation buttons).
eng::Button& MapScreensRoundButton(eng::SceneObject& parent, const std::string& name, const std::string& glyph,
                                   eng::Vector2 anchorMin, eng::Vector2 anchorMax, eng::Color background) {
    auto& object = SceneKit::UiObject(parent, name);
    MapScreensPlace(object, anchorMin, anchorMax);
    auto& image = object.Add<eng::UIImage>();
    image.sprite = UiStyle::kRoundSprite;
    image.color = background;
    auto& button = object.Add<eng::Button>();
    // Built by hand and not through MapScreensLabel, because the glyph is the same in every
    // language and needs no string table entry.
    auto& labelObject = SceneKit::UiObject(object, "Label");
    auto& label = UiStyle::Style(labelObject.Add<eng::Text>(), 36, kMapScreensLight, eng::TextAnchor::MiddleCenter);
    label.text = glyph;
    label.raycastTarget = false;
    return button;
}

eng::Button& MapScreensLinkButton(eng::SceneObject& parent, const std::string& name, const std::string& entry,
                                  eng::Vector2 anchorMin, eng::Vector2 anchorMax) {
    // No click action is given here. The callers store the button in a field of the place row or
    // of the details panel, which know the place it belongs to.
    return MapScreensButton(parent, name, entry, anchorMin, anchorMax, kMapScreensAccent, 28, nullptr);
}

// The template of a place row.
UI_POIListElement& MapScreensPlaceRow(eng::SceneObject& parent) {
    auto& object = SceneKit::UiObject(parent, "Place");
    // Stacks the header over the description. Without forced expansion the header keeps its
    // preferred height of 150 pixels while the description box below it grows and shrinks.
    auto& column = object.Add<eng::VerticalLayoutGroup>();
    column.childForceExpandHeight = false;
    column.padding = {0, 0, 0, 12};
    auto& header = SceneKit::UiObject(object, "Header");
    header.Add<eng::LayoutElement>().preferredHeight = kMapScreensRowHeight;
    UiStyle::Panel(header.Add<eng::UIImage>(), kMapScreensLight);

    auto& row = object.Add<UI_POIListElement>();
    // The header is shared out by hand. The title takes the upper part from 0.45 up, while the
    // distance and the website button stay at or below 0.45 and 0.42, so they can share the
    // title's width. The navigation button starts at 0.63, just right of the title's end at 0.62,
    // followed by the info button and the heart.
    row.cloudImage = &MapScreensCloudPicture(header, "Picture", {0.02f, 0.06f}, {0.14f, 0.94f});
    auto& title = MapScreensLabel(header, "Title", "", {0.17f, 0.45f}, {0.62f, 0.95f}, 38, kMapScreensInk,
                                  eng::TextAnchor::MiddleLeft);
    row.titleText = title.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    auto& distanceObject = SceneKit::UiObject(header, "Distance");
    MapScreensPlace(distanceObject, {0.17f, 0.05f}, {0.45f, 0.45f});
    row.distanceText = &UiStyle::Style(distanceObject.Add<eng::Text>(), 30, UiStyle::kInkSoft,
                                       eng::TextAnchor::MiddleLeft);
    row.distanceText->raycastTarget = false;

    row.websiteButton = &MapScreensLinkButton(header, "Website", "Map_Website", {0.46f, 0.08f}, {0.62f, 0.42f});
    row.navigateButton = &MapScreensLinkButton(header, "Navigate", "Map_Navigate", {0.63f, 0.08f}, {0.79f, 0.42f});
    auto& info = MapScreensRoundButton(header, "Info", "i", {0.80f, 0.25f}, {0.88f, 0.75f}, kMapScreensAccent);
    row.infoButton = &info;
    row.infoButtonRotateAnim = &info.GetSceneObject().Add<UI_InfoButtonRotateAnim>();
    auto& heart = MapScreensRoundButton(header, "Favorite", "\u2665", {0.90f, 0.25f}, {0.98f, 0.75f},
                                        kMapScreensAccent);
    row.favoriteButton = &heart;
    // The icon given to the row is the round image behind the glyph, found on the button's own
    // object. The heart character itself is a separate text on the child "Label", so colouring the
    // icon does not colour the character.
    row.favoriteHeartIcon = heart.GetSceneObject().GetComponent<eng::UIImage>();

    // The description's clipping box: its height opens and closes; the text hangs from its top.
    auto& mask = SceneKit::UiObject(object, "Description");
    auto& maskRect = *mask.GetComponent<eng::RectTransform>();
    // Both anchors lie on the top edge, so the box spans the parent's width and its height is
    // exactly sizeDelta.y. It starts at 0, and the mask then clips the whole text away: a new row
    // begins closed.
    maskRect.anchorMin = {0, 1};
    maskRect.anchorMax = {1, 1};
    maskRect.sizeDelta = {0, 0};
    mask.Add<eng::RectMask2D>();
    row.infoTextMaskTransform = &maskRect;
    auto& text = MapScreensLabel(mask, "Text", "", {0.03f, 0}, {0.97f, 1}, 32, kMapScreensInk,
                                 eng::TextAnchor::UpperLeft);
    row.infoText = &text;
    row.infoTextStringEvent = text.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    // The row writes the text itself, only while the description is open.
    row.infoTextStringEvent->OnUpdateString.Clear();
    // The row gets the text's rectangle as well as the mask's, so it can tell the size of the text
    // from the size of the opening that shows it.
    row.infoTextTransform = text.GetSceneObject().GetComponent<eng::RectTransform>();
    return row;
}

// The template of a row of the category grid.
UI_POICategoryListElement& MapScreensCategoryRow(eng::SceneObject& parent) {
    auto& object = SceneKit::UiObject(parent, "Categories");
    // The slots are placed by anchors and there is no layout group on this object, so nothing
    // inside it reports a height. The surrounding list has to be told one.
    object.Add<eng::LayoutElement>().preferredHeight = 230;
    auto& row = object.Add<UI_POICategoryListElement>();
    // With two slots the width is 0.5. A margin of 0.02 on each side puts slot 0 at 0.02 to 0.48
    // and slot 1 at 0.52 to 0.98, so neighbours are 0.04 apart.
    const float width = 1.0f / kMapScreensCategoriesPerRow;
    for (int i = 0; i < kMapScreensCategoriesPerRow; ++i) {
        auto& slot = SceneKit::UiObject(object, "Category" + std::to_string(i));
        MapScreensPlace(slot, {width * static_cast<float>(i) + 0.02f, 0.04f},
                        {width * static_cast<float>(i + 1) - 0.02f, 0.96f});
        UiStyle::Panel(slot.Add<eng::UIImage>(), kMapScreensLight);
        auto& b = slot.Add<eng::Button>();
        auto& picture = MapScreensCloudPicture(slot, "Picture", {0.05f, 0.28f}, {0.95f, 0.95f});
        auto& label = MapScreensLabel(slot, "Name", "", {0.05f, 0.02f}, {0.95f, 0.26f}, 32, kMapScreensInk,
                                      eng::TextAnchor::MiddleCenter);
        auto& button = slot.Add<UI_POICategoryButton>();
        button.button = &b;
        button.cloudImage = &picture;
        button.stringEvent = label.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
        // Added from left to right, so the index in CategoryButtons is also the position in the
        // row.
        row.CategoryButtons.emplace_back(&button);
    }
    return row;
}

// An order switch of a list page.
UI_MapListViewToggle& MapScreensOrderToggle(eng::SceneObject& parent, const std::string& name,
                                            const std::string& entry, eng::Vector2 anchorMin, eng::Vector2 anchorMax,
                                            bool on) {
    auto& object = SceneKit::UiObject(parent, name);
    MapScreensPlace(object, anchorMin, anchorMax);
    object.Add<eng::UIImage>().color = {0, 0, 0, 0};  // takes the taps
    auto& toggle = object.Add<eng::Toggle>();
    // Sets the starting state without raising a change event, so building the switch does not
    // count as the visitor choosing an order.
    toggle.SetIsOnWithoutNotify(on);
    auto& label = MapScreensLabel(object, "Label", entry, {0, 0}, {1, 1}, 34, kMapScreensInk,
                                  eng::TextAnchor::MiddleCenter);
    auto& view = object.Add<UI_MapListViewToggle>();
    view.toggle = &toggle;
    view.text = &label;
    view.selectedColor = kMapScreensAccent;
    view.deselectedColor = kMapScreensInk;
    return view;
}

// A page's place list: the order switches and the filter button on top, the rows below.
UI_POIListPanel& BuildPlaceList(Kit::UI::Page& listPage, bool favoritesOnly) {
    auto& object = listPage.GetSceneObject();
    auto& panel = object.Add<UI_POIListPanel>();
    panel.page = &listPage;
    // The same builder serves both tabs: BuildMapScreens passes false for the full list and true
    // for the favourites. Each page gets its own panel, switches and filter button, so nothing is
    // shared between the two.
    panel.favoritesOnly = favoritesOnly;
    // The templates are functions, not finished objects. Each call builds a fresh row under the
    // parent it is given, so rows share no widgets.
    panel.elementPrefab = MapScreensPlaceRow;
    panel.categoryElementPrefab = MapScreensCategoryRow;
    eng::Ref<UI_POIListPanel> ref(&panel);

    auto& arrange = SceneKit::UiObject(object, "Order");
    MapScreensPlace(arrange, {0.04f, 0.80f}, {0.70f, 0.87f});
    auto& order = arrange.Add<UI_ArrangePOIList>();
    // Exactly one switch on: turning one on turns the other off, and the one that is on stays on
    // when tapped again (the list always has an order).
    auto& group = arrange.Add<eng::ToggleGroup>();
    group.allowSwitchOff = false;
    auto& byDistance = MapScreensOrderToggle(arrange, "ByDistance", "Map_Order_Distance", {0, 0}, {0.5f, 1}, true);
    auto& byName = MapScreensOrderToggle(arrange, "ByName", "Map_Order_Name", {0.5f, 0}, {1, 1}, false);
    // The switches join the group only after their states are set, distance on and name off. The
    // group thus starts with exactly one switch on, as allowSwitchOff = false demands.
    byDistance.toggle->SetGroup(&group);
    byName.toggle->SetGroup(&group);
    // Connected after the starting state is set, so building the page does not sort a list that
    // has no rows yet.
    byDistance.OnSelected.Add(panel, [ref] {
        if (auto* p = ref.Get()) p->OrderElementsByDistance();
    });
    byName.OnSelected.Add(panel, [ref] {
        if (auto* p = ref.Get()) p->OrderElementsByName();
    });
    // Listed in the order they appear on screen, distance first. A further order needs its switch
    // here as well as in the group, and a narrower share of the width, since the two now take half
    // each.
    order.mapListViewToggles = {&byDistance, &byName};
    eng::Ref<UI_ArrangePOIList> orderRef(&order);
    // Runs before the page appears, so the order switches are brought up to date before the
    // visitor sees them.
    listPage.BeforeShow.Add(order, [orderRef] {
        if (auto* o = orderRef.Get()) o->OnShow();
    });

    auto& filter = MapScreensButton(object, "Filter", "Map_Filter", {0.72f, 0.80f}, {0.96f, 0.87f},
                                    kMapScreensAccent, 32, [ref] {
                                        if (auto* p = ref.Get()) p->OnFilterButtonClicked();
                                    });
    auto& filterObject = filter.GetSceneObject();
    panel.filterStringEvent = filterObject.GetComponentInChildren<eng::LocalizeStringEvent>(true);
    auto& cross = SceneKit::UiObject(filterObject, "Cross");
    MapScreensPlace(cross, {0.82f, 0.2f}, {0.96f, 0.8f});
    auto& crossText = UiStyle::Style(cross.Add<eng::Text>(), 30, kMapScreensLight, eng::TextAnchor::MiddleCenter);
    crossText.text = "\u2715";
    crossText.raycastTarget = false;
    // Hidden at first, as no filter is chosen when the page is built. The panel holds the object
    // itself in filterCrossImage, so it can show and hide the cross as a whole.
    cross.SetActive(false);
    panel.filterCrossImage = &cross;

    auto& content = SceneKit::UiObject(object, "Content");
    MapScreensPlace(content, {0.04f, 0.02f}, {0.96f, 0.78f});
    // Cuts off rows that reach beyond the content box, which would otherwise be drawn over the
    // order switches above or past the bottom of the page.
    content.Add<eng::RectMask2D>();
    auto& rows = content.Add<eng::VerticalLayoutGroup>();
    rows.spacing = 16;
    rows.childForceExpandHeight = false;
    panel.content = content.GetComponent<eng::RectTransform>();
    return panel;
}

// The details page: picture, name, description, heart and the two link buttons.
UI_POIDetailsPanel& BuildPlaceDetails(Kit::UI::Page& detailsPage) {
    auto& object = detailsPage.GetSceneObject();
    auto& details = object.Add<UI_POIDetailsPanel>();
    details.page = &detailsPage;
    details.cloudImage = &MapScreensCloudPicture(object, "Picture", {0.07f, 0.52f}, {0.93f, 0.86f});
    auto& header = MapScreensLabel(object, "Header", "", {0.07f, 0.44f}, {0.78f, 0.51f}, 48, kMapScreensInk,
                                   eng::TextAnchor::MiddleLeft);
    // Applied after MapScreensLabel so that the title style replaces the plain label style. Size,
    // colour and alignment are repeated because the call sets them again.
    UiStyle::Title(header, 48, kMapScreensInk, eng::TextAnchor::MiddleLeft);
    details.header = header.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    auto& text = MapScreensLabel(object, "Content", "", {0.07f, 0.14f}, {0.93f, 0.43f}, 34, kMapScreensInk,
                                 eng::TextAnchor::UpperLeft);
    details.content = text.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    auto& heart = MapScreensRoundButton(object, "Favorite", "\u2665", {0.82f, 0.44f}, {0.93f, 0.51f},
                                        kMapScreensAccent);
    details.favoriteButton = &heart;
    details.favoriteHeartIcon = heart.GetSceneObject().GetComponent<eng::UIImage>();
    details.websiteButton = &MapScreensLinkButton(object, "Website", "Map_Website", {0.07f, 0.03f}, {0.48f, 0.11f});
    details.navigateButton =
        &MapScreensLinkButton(object, "Navigate", "Map_Navigate", {0.52f, 0.03f}, {0.93f, 0.11f});
    return details;
}

// The search field over the map, under the explanation line.
UI_POISearchBar& BuildSearchBar(eng::SceneObject& map) {
    auto& object = SceneKit::UiObject(map, "SearchBar");
    MapScreensPlace(object, {0.05f, kMapScreensSearchBottom}, {0.95f, kMapScreensLineBottom - 0.01f});
    UiStyle::Panel(object.Add<eng::UIImage>(), kMapScreensLight);
    // The hint and the typed text fill the same rectangle, and the input field shows one or the
    // other. The hint is translated through the string table; the typed text is a plain eng::Text,
    // as its content comes from the visitor.
    auto& hint = MapScreensLabel(object, "Placeholder", "Map_Search", {0.05f, 0}, {0.95f, 1}, 36, UiStyle::kInkSoft,
                                 eng::TextAnchor::MiddleLeft);
    auto& typedObject = SceneKit::UiObject(object, "Text");
    MapScreensPlace(typedObject, {0.05f, 0}, {0.95f, 1});
    auto& typed = UiStyle::Style(typedObject.Add<eng::Text>(), 36, kMapScreensInk, eng::TextAnchor::MiddleLeft);
    typed.raycastTarget = false;
    auto& field = object.Add<eng::InputField>();
    field.textComponent = &typed;
    field.placeholder = &hint;
    // The limit is defined by the search bar, so the field and the search code work with the same
    // number.
    field.characterLimit = UI_POISearchBar::kCharacterLimit;
    auto& search = object.Add<UI_POISearchBar>();
    search.inputField = &field;
    return search;
}

}  // namespace

// The visitor's dot over the markers' layer: a blue disc in a white ring, as location dots are.
UI_UserLocationMarker& MapScreensLocationDot(eng::SceneObject& layer) {
    auto& holder = SceneKit::UiObject(layer, "UserLocation");
    MapScreensPlace(holder, {0, 0}, {1, 1});
    auto& marker = holder.Add<UI_UserLocationMarker>();
    auto& ring = SceneKit::UiObject(holder, "Dot");
    auto& rect = *ring.GetComponent<eng::RectTransform>();
    // With both anchors in the layer's lower left corner and the pivot in the middle, the anchored
    // position is the centre of the dot measured from that corner. Moving the dot therefore needs
    // no correction for its size.
    rect.anchorMin = rect.anchorMax = {0, 0};
    rect.pivot = {0.5f, 0.5f};
    rect.sizeDelta = {56, 56};
    auto& ringImage = ring.Add<eng::UIImage>();
    ringImage.sprite = UiStyle::kRoundSprite;
    ringImage.color = {1, 1, 1, 1};
    ringImage.raycastTarget = false;
    auto& disc = SceneKit::UiObject(ring, "Disc");
    // The ring is what the disc leaves uncovered. Of 56 pixels the inset of 0.18 takes about 10 on
    // each side, leaving a disc about 36 pixels wide.
    MapScreensPlace(disc, {0.18f, 0.18f}, {0.82f, 0.82f});
    auto& discImage = disc.Add<eng::UIImage>();
    discImage.sprite = UiStyle::kRoundSprite;
    discImage.color = {0.16f, 0.45f, 0.85f, 1};
    // Neither image takes taps, so a marker lying under the dot can still be opened.
    discImage.raycastTarget = false;
    marker.dot = &ring;
    return marker;
}

// Expects an empty place for its widgets on the map page and returns the bar, which holds the
// references to the pages and lists. The build order matters on screen too: objects added later to
// the same parent are drawn over earlier ones, which is how the tab pages cover the search field.
UI_ButtonsOverlay& BuildMapScreens(Kit::UI::Page& mapPage) {
    auto& map = mapPage.GetSceneObject();

    auto& lineObject = SceneKit::UiObject(map, "ExplanationText");
    MapScreensPlace(lineObject, {0, kMapScreensLineBottom}, {1, 1});
    lineObject.Add<eng::UIImage>().color = kMapScreensBar;
    auto& lineText = MapScreensLabel(lineObject, "Text", "Explanation_Map", {0.06f, 0}, {0.94f, 1}, 40,
                                     kMapScreensLight, eng::TextAnchor::MiddleLeft);
    auto& line = lineObject.Add<UI_ExplanationText>();
    line.stringEvent = lineText.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    // One text for each screen the line can describe. The label was created with Explanation_Map,
    // the same entry as the map's text here, so the line is right before the first tab is pressed.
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

    // The marker layer goes here, under the search field; the tab pages, built after both, cover them.
    // The search field floats over the map.
    auto& searchBar = BuildSearchBar(map);

    // The pages must exist before the lists and the details panel, which are added to the page
    // objects and keep a pointer to them. The settings page receives just its title here.
    bar.homePage = &MapScreensTabPage(map, "HomePage", "About_Title");
    BuildAboutMuseum(*bar.homePage);
    bar.favoritesPage = &MapScreensTabPage(map, "FavoritesPage", "Favorites_Title");
    bar.listPage = &MapScreensTabPage(map, "ListPage", "List_Title");
    bar.settingsPage = &MapScreensTabPage(map, "ProfileSettingsPage", "ProfileSettings_Title");
    bar.detailsPage = &MapScreensTabPage(map, "DetailsPage", "Details_Title");
    bar.POIList = &BuildPlaceList(*bar.listPage, false);
    bar.POIFavoriteList = &BuildPlaceList(*bar.favoritesPage, true);
    auto& details = BuildPlaceDetails(*bar.detailsPage);

    eng::Ref<UI_ButtonsOverlay> ref(&bar);
    struct Tab {
        const char* name;
        const char* entry;
        eng::Ref<eng::Button> UI_ButtonsOverlay::*button;
        void (UI_ButtonsOverlay::*press)();
    };
    // The table pairs a button field of the bar with the method its tap calls, both as member
    // pointers. There is no tab for the details page; the map has one although it is no tab page,
    // since it is what shows when the others are closed.
    const Tab tabs[] = {
        {"Home", "Tab_Home", &UI_ButtonsOverlay::homeButton, &UI_ButtonsOverlay::OnHomePressed},
        {"Favorites", "Tab_Favorites", &UI_ButtonsOverlay::favoritesButton, &UI_ButtonsOverlay::OnFavoritesPressed},
        {"Map", "Tab_Map", &UI_ButtonsOverlay::mapButton, &UI_ButtonsOverlay::OnMapPressed},
        {"List", "Tab_List", &UI_ButtonsOverlay::listButton, &UI_ButtonsOverlay::OnListPressed},
        {"Settings", "Tab_Settings", &UI_ButtonsOverlay::settingsButton, &UI_ButtonsOverlay::OnSettingsPressed},
    };
    // Five tabs of 0.2 fill the bar exactly. Each button is inset by 0.01 on both sides, so the
    // first spans 0.01 to 0.19 and the last 0.81 to 0.99; a sixth tab would need a smaller step.
    float left = 0;
    for (const auto& tab : tabs) {
        auto press = tab.press;
        auto& button = MapScreensButton(barObject, tab.name, tab.entry, {left + 0.01f, 0.12f},
                                        {left + 0.19f, 0.88f}, {0, 0, 0, 0}, 32, [ref, press] {
                                            if (auto* b = ref.Get()) (b->*press)();
                                        });
        // Fills the field named by the table row. The map button is switched off right after the
        // loop, so its row must have been handled by then or the reference would still be empty.
        bar.*tab.button = &button;
        left += 0.2f;
    }
    // The map page opens on the map itself.
    bar.mapButton->interactable = false;
    auto& markers = BuildMapMarkers(mapPage, bar);
    // The dot goes beside the visualizer's object, under the same parent, and so shares the
    // coordinates of the marker layer. If the visualizer has no parent, no dot is made.
    if (auto* layer = markers.GetSceneObject().Parent()) MapScreensLocationDot(*layer);
    // These links need the visualizer that BuildMapMarkers has just returned: markers can then
    // reach the details panel, and the search field can reach the markers.
    markers.detailsPanel = &details;
    searchBar.poiVisualizer = &markers;
    return bar;
}

}  // namespace AppScenes
