/*
 * Builds the map page's marker layer: a visualizer with a factory for place markers, the museum's
 * own marker with its arrow, and the rows of category and distance toggles. The visualizer is made
 * first, because the arrow and both rows are linked to it, and it is handed to the button bar at
 * the end. Taps on pins, boxes, the arrow and the distance chips run through handlers that hold
 * eng::Ref handles and test them, so a handler that finds its target gone does nothing.
 */
#include "app/scenes/MapMarkersScenePart.h"

#include <fmt/format.h>

#include <string>

#include "app/content/UI_CloudImage.h"
#include "app/data/POICategory.h"
#include "app/kit/ui/Page.h"
#include "app/map/PlaceOfInterest.h"
#include "app/map/UI_MapPointer.h"
#include "app/map/UI_MapToggle.h"
#include "app/map/UI_MapTogglesSpawner.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "app/scenes/SceneKit.h"
#include "app/scenes/UiStyle.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UIImage.h"

namespace AppScenes {

namespace {

// The museum of the demo town, whose arrow keeps it reachable.
constexpr const char* kMapMarkersMuseumId = "museum";
constexpr const char* kMapMarkersMuseumLocation = "49.61905,15.55760";
constexpr const char* kMapMarkersMuseumName = "poi_museum_name";
constexpr const char* kMapMarkersMuseumImage = "poi_museum";

// Between the tab bar at the bottom and the category row under the explanation line.
constexpr eng::Vector2 kMapMarkersSafeMin{0.05f, 0.1f};
constexpr eng::Vector2 kMapMarkersSafeMax{0.95f, 0.8f};
constexpr eng::Vector2 kMapMarkersPinSize{72, 72};
constexpr eng::Vector2 kMapMarkersBoxSize{260, 190};

// Ties the object to its parent's lower left corner. With both anchors on one point, `size` is the
// full size and does not stretch with the parent. The object must already have a RectTransform,
// since the pointer is used without a test.
eng::RectTransform& MapMarkersPoint(eng::SceneObject& object, eng::Vector2 pivot, eng::Vector2 size) {
    auto& rect = *object.GetComponent<eng::RectTransform>();
    rect.anchorMin = rect.anchorMax = {0, 0};
    rect.pivot = pivot;
    rect.sizeDelta = size;
    return rect;
}

// `hit` decides whether the shape catches taps. The pin, the pills and the arrow pass true; the
// heart and the picture pass false, so they do not take the tap from the button they lie on.
eng::UIImage& MapMarkersShape(eng::SceneObject& object, const std::string& sprite, eng::Color color, bool hit) {
    auto& image = object.Add<eng::UIImage>();
    image.sprite = sprite;
    image.color = color;
    image.raycastTarget = hit;
    return image;
}

// One marker: a brass pin whose foot is the place, its name above it, a heart at its shoulder,
// and the box with the picture that pops out above the name.
UI_PlaceOfInterest& MapMarkersMarker(eng::SceneObject& parent, const std::string& name) {
    auto& object = SceneKit::UiObject(parent, name);
    MapMarkersPoint(object, {0.5f, 0}, kMapMarkersPinSize);
    MapMarkersShape(object, UiStyle::kRoundSprite, UiStyle::kAccent, true);
    // A marker has two buttons: this one on the pin focuses the place, the one on the box opens
    // its details.
    auto& tap = object.Add<eng::Button>();

    auto& label = SceneKit::AddLabel(object, "Label", PlaceOfInterest::kTextTable, "");
    auto& labelRect = *label.GetSceneObject().GetComponent<eng::RectTransform>();
    // Anchored to the middle of the pin's top edge with the pivot at its own bottom, so the name
    // stands on the pin and extends upward from it.
    labelRect.anchorMin = labelRect.anchorMax = {0.5f, 1};
    labelRect.pivot = {0.5f, 0};
    labelRect.sizeDelta = {320, 48};
    UiStyle::Style(label, UiStyle::kCaptionSize, UiStyle::kInk, eng::TextAnchor::MiddleCenter);

    auto& heartObject = SceneKit::UiObject(object, "Heart");
    auto& heartRect = *heartObject.GetComponent<eng::RectTransform>();
    heartRect.anchorMin = heartRect.anchorMax = {1, 1};
    heartRect.sizeDelta = {30, 30};
    auto& heart = MapMarkersShape(heartObject, UiStyle::kRoundSprite, UI_PlaceOfInterest::HeartColor(false), false);

    auto& box = SceneKit::UiObject(object, "Box");
    auto& boxRect = *box.GetComponent<eng::RectTransform>();
    boxRect.anchorMin = boxRect.anchorMax = {0.5f, 1};
    boxRect.pivot = {0.5f, 0};
    // The name above the pin is 48 high, so an offset of 52 leaves a gap of 4 between the name and
    // the box.
    boxRect.anchoredPosition = {0, 52};
    boxRect.sizeDelta = kMapMarkersBoxSize;
    box.GetTransform().localScale = {0, 0, 0};  // closed
    UiStyle::Panel(box.Add<eng::UIImage>(), UiStyle::kPanel);
    auto& details = box.Add<eng::Button>();
    auto& pictureObject = SceneKit::UiObject(box, "Picture");
    auto& pictureRect = *pictureObject.GetComponent<eng::RectTransform>();
    pictureRect.anchorMin = pictureRect.anchorMax = {0.5f, 0.5f};
    pictureRect.sizeDelta = {UI_PlaceOfInterest::kPictureWidth * 2.0f, UI_PlaceOfInterest::kPictureHeight * 1.4f};
    auto& picture = MapMarkersShape(pictureObject, "", UiStyle::kLight, false);
    auto& cloud = pictureObject.Add<UI_CloudImage>();
    cloud.image = &picture;

    // Added after the label, heart, box and picture, because it is given pointers to all of them.
    // The string event comes from the label's object, so AddLabel has to have put one there.
    auto& marker = object.Add<UI_PlaceOfInterest>();
    marker.localizeStringEvent = label.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    marker.displayBoxTransform = &boxRect;
    marker.favoriteHeartIcon = &heart;
    marker.cloudImage = &cloud;
    // Both handlers share this handle instead of a bare reference, so a tap after the marker is
    // gone is ignored.
    eng::Ref<UI_PlaceOfInterest> ref(&marker);
    tap.onClick.Add(tap, [ref] {
        if (auto* m = ref.Get()) m->FocusOnPOI();
    });
    details.onClick.Add(details, [ref] {
        if (auto* m = ref.Get()) m->ShowDetails();
    });
    return marker;
}

// The row of category toggles: pills in one group, any of them may be switched off again.
void MapMarkersToggleRow(eng::SceneObject& layer, UI_POIVisualizer& visualizer) {
    auto& row = SceneKit::UiObject(layer, "CategoryToggles");
    // Under the search field.
    UiStyle::Place(row, {0.02f, 0.775f}, {0.98f, 0.83f});
    auto& layout = row.Add<eng::HorizontalLayoutGroup>();
    layout.spacing = 12;
    // Keeps each pill at its preferred width of 196 instead of stretching a few pills across the
    // whole row.
    layout.childForceExpandWidth = false;
    auto& group = row.Add<eng::ToggleGroup>();
    group.allowSwitchOff = true;
    auto& spawner = row.Add<UI_MapTogglesSpawner>();
    spawner.ui_PoiVisualizer = &visualizer;
    spawner.toggleGroup = &group;
    // Makes one pill under the given parent. Its label starts with an empty key, and the toggle
    // receives the label's string event so that the text can be set later.
    spawner.mapTogglePrefab = [](eng::SceneObject& parent) -> UI_MapToggle& {
        auto& object = SceneKit::UiObject(parent, "CategoryToggle");
        object.Add<eng::LayoutElement>().preferredWidth = 196;
        auto& pill = MapMarkersShape(object, UiStyle::kButtonSprite, UiStyle::kAccentSoft, true);
        object.Add<eng::Toggle>();  // before the map toggle, which takes it at its creation
        auto& label = SceneKit::AddLabel(object, "Label", POICategory::kNameTable, "");
        UiStyle::Style(label, UiStyle::kCaptionSize, UiStyle::kInk, eng::TextAnchor::MiddleCenter);
        auto& toggle = object.Add<UI_MapToggle>();
        toggle.SelectedColor = UiStyle::kAccent;
        // The same colour the pill was created with, so a new pill already looks unselected.
        toggle.DeselectedColor = UiStyle::kAccentSoft;
        toggle.graphic = &pill;
        toggle.stringEvent = label.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
        return toggle;
    };
}

// The distance chips under the categories: one on at a time, none on shows every distance.
void MapMarkersDistanceRow(eng::SceneObject& layer, UI_POIVisualizer& visualizer) {
    auto& row = SceneKit::UiObject(layer, "DistanceFilters");
    UiStyle::Place(row, {0.02f, 0.73f}, {0.7f, 0.765f});
    auto& layout = row.Add<eng::HorizontalLayoutGroup>();
    layout.spacing = 12;
    layout.childForceExpandWidth = false;
    auto& group = row.Add<eng::ToggleGroup>();
    group.allowSwitchOff = true;
    struct Chip {
        const char* name;
        float kilometres;
    };
    const Chip chips[] = {{"Within0.5km", 0.5f}, {"Within1km", 1}, {"Within2km", 2}};
    // Made once and copied into each chip's handler, which runs long after this function has
    // returned.
    eng::Ref<UI_POIVisualizer> target(&visualizer);
    eng::Ref<eng::ToggleGroup> groupRef(&group);
    for (const auto& chip : chips) {
        auto& object = SceneKit::UiObject(row, chip.name);
        object.Add<eng::LayoutElement>().preferredWidth = 220;
        auto& pill = MapMarkersShape(object, UiStyle::kButtonSprite, UiStyle::kAccentSoft, true);
        auto& label = SceneKit::UiObject(object, "Label");
        UiStyle::Place(label, {0, 0}, {1, 1});
        auto& text = UiStyle::Style(label.Add<eng::Text>(), UiStyle::kCaptionSize, UiStyle::kInk,
                                    eng::TextAnchor::MiddleCenter);
        // The g format drops trailing zeros: 0.5 gives "≤ 0.5 km" and 1 gives "≤ 1 km".
        text.text = "\u2264 " + fmt::format("{:g}", chip.kilometres) + " km";
        text.raycastTarget = false;
        auto& toggle = object.Add<eng::Toggle>();
        // Starts off without raising onValueChanged, and before the handler is attached, so
        // building the row sets no filter.
        toggle.SetIsOnWithoutNotify(false);
        toggle.SetGroup(&group);
        eng::Ref<eng::UIImage> pillRef(&pill);
        // A copy for the handler, because the `chips` array ends with this function.
        const float kilometres = chip.kilometres;
        // Going from 0.5 km to 2 km, the first chip reports off while the group still has a toggle
        // on, so it leaves the filter alone, and the second calls FilterByDistance(2). Tapping the
        // 2 km chip again leaves none on, so FilterByDistance(0) lifts the limit. The pill is
        // recoloured even when the visualizer is gone.
        toggle.onValueChanged.Add(toggle, [target, groupRef, pillRef, kilometres](bool on) {
            if (auto* p = pillRef.Get()) p->color = on ? UiStyle::kAccent : UiStyle::kAccentSoft;
            auto* layerNow = target.Get();
            if (!layerNow) return;
            // Moving to another chip turns this one off first: the filter is not cleared between.
            if (on)
                layerNow->FilterByDistance(kilometres);
            else if (auto* g = groupRef.Get(); !g || !g->AnyTogglesOn())
                layerNow->FilterByDistance(0);
        });
    }
    // The row's layout places the chips side by side at the first layout pass.
    eng::LayoutRebuilder::MarkLayoutForRebuild(*row.GetComponent<eng::RectTransform>());
}

}  // namespace

// Fills the map page with the layer and returns the visualizer that lives in it. Creation order
// matters, since later children of the layer lie above earlier ones.
UI_POIVisualizer& BuildMapMarkers(Kit::UI::Page& mapPage, UI_ButtonsOverlay& bar) {
    auto& map = mapPage.GetSceneObject();
    auto& layer = SceneKit::UiObject(map, "MarkerLayer");
    // Over the map and its title, under the explanation line, the bar and the tab pages.
    layer.SetSiblingIndex(0);

    auto& markers = SceneKit::UiObject(layer, "Markers");
    auto& visualizer = markers.Add<UI_POIVisualizer>();
    visualizer.POIPrefab = [](eng::SceneObject& parent) -> UI_PlaceOfInterest& {
        return MapMarkersMarker(parent, "Marker");
    };
    // Read once here, so the bar needs its explanation text before this function is called.
    visualizer.explanationText = bar.explanationText;

    // The museum's marker and arrow lie above the other markers.
    PlaceOfInterest museum;
    museum.ID = kMapMarkersMuseumId;
    museum.Location = kMapMarkersMuseumLocation;
    museum.Name = {PlaceOfInterest::kTextTable, kMapMarkersMuseumName};
    museum.CategoryID = "museums";
    museum.ImageID = kMapMarkersMuseumImage;
    auto& museumMarker = MapMarkersMarker(layer, "MuseumMarker");
    museumMarker.GetSceneObject().GetTransform().localScale = {1, 1, 0};
    // This marker sits directly in the layer and is not made through POIPrefab, so the visualizer
    // has to be told about it.
    visualizer.museumPOI = &museumMarker.GetSceneObject();

    // Has no image: it is an unseen rectangle that only gives the arrow its bounds.
    auto& safe = SceneKit::UiObject(layer, "SafeArea");
    UiStyle::Place(safe, kMapMarkersSafeMin, kMapMarkersSafeMax);
    auto& arrowObject = SceneKit::UiObject(layer, "MuseumArrow");
    MapMarkersPoint(arrowObject, {0.5f, 0}, {56, 84});
    MapMarkersShape(arrowObject, UiStyle::kButtonSprite, UiStyle::kInk, true);
    auto& arrowTap = arrowObject.Add<eng::Button>();
    auto& pointer = arrowObject.Add<UI_MapPointer>();
    // Assigned after the record is filled in, so the arrow gets the complete place.
    pointer.place = museum;
    pointer.safeArea = safe.GetComponent<eng::RectTransform>();
    pointer.poiPanel = &museumMarker;
    pointer.poiVisualizer = &visualizer;
    eng::Ref<UI_MapPointer> pointerRef(&pointer);
    arrowTap.onClick.Add(arrowTap, [pointerRef] {
        if (auto* p = pointerRef.Get()) p->FocusOnPOI();
    });

    // Both rows are made after the markers and the arrow, so they stay on top where a marker moves
    // beneath them.
    MapMarkersToggleRow(layer, visualizer);
    MapMarkersDistanceRow(layer, visualizer);

    // Completes the link in both directions: the visualizer already has the bar's text, and now
    // the bar has the visualizer.
    bar.POIVisualizer = &visualizer;
    return visualizer;
}

}  // namespace AppScenes
