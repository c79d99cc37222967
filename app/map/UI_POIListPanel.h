#pragma once
// A list of the places (two in the map mode: all places, and the favourites), with a category
// filter: the filter button shows a grid of the categories, choosing one shows only its places,
// and the button (now with a cross) clears the choice again.
//
// The rows are pooled for the life of the panel: showing the list again re-sets the rows it
// already has and makes new ones only when it needs more. A favourites list shows only the
// favourites, as they were at its last ordering or filter change: toggling a heart in it changes
// the heart, not the list. Showing the places in any way ends the category choice.
//
// Ordering the list orders the place manager's POIs itself (the markers and the search follow
// that order).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/POICategory.h"
#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/l10n/LocalizedString.h"

namespace eng {
class LocalizeStringEvent;
class RectTransform;
class SceneObject;
class TextCollator;
}  // namespace eng
namespace Kit::UI {
class Page;
}
class POIManager;
class UI_POICategoryListElement;
class UI_POIListElement;

class UI_POIListPanel : public eng::Behaviour {
public:
    // Make one row (one grid row) under the given parent.
    using ElementTemplate = std::function<UI_POIListElement&(eng::SceneObject& parent)>;
    using CategoryElementTemplate = std::function<UI_POICategoryListElement&(eng::SceneObject& parent)>;

    eng::Ref<Kit::UI::Page> page;
    eng::Ref<eng::RectTransform> content;
    ElementTemplate elementPrefab;
    CategoryElementTemplate categoryElementPrefab;
    bool favoritesOnly = false;
    eng::Ref<eng::LocalizeStringEvent> filterStringEvent;
    eng::Ref<eng::SceneObject> filterCrossImage;
    eng::Ref<::POIManager> poiManager;  // promise
    eng::LocalizedString filterLocalizedString{"UI Text", "Map_Filter"};

    void OrderElementsByDistance();
    void OrderElementsByName();
    void ShowContent();
    void OnFilterButtonClicked();
    void ShowCategoryContent();
    void OnCategoryButtonPressed(const POICategory& category);
    void OnFavorite(const PlaceOfInterest& poi);

    // Takes the place manager of the map that has just opened (run at each opening of the map).
    void BindToMap();

    bool InSelection() const { return inSelection; }
    const std::string& CategoryIDFilter() const { return categoryIDFilter; }
    const std::vector<eng::Ref<UI_POIListElement>>& ElementsPool() const { return elementsPool; }
    const std::vector<eng::Ref<UI_POICategoryListElement>>& CategoryElementsPool() const {
        return categoryElementsPool;
    }

    void VisitFields(eng::FieldVisitor& v) override;

    UI_POIListPanel();
    ~UI_POIListPanel() override;

protected:
    void Awake() override;
    void Start() override;

private:
    void HideAll();
    void RebuildContent();
    void SetFilterLabel(const eng::LocalizedString& text);
    void ShowFilterCross(bool shown);
    void Subscribe(POIManager& manager);
    const eng::TextCollator& Collator();

    bool inSelection = false;
    std::string categoryIDFilter;
    std::vector<eng::Ref<UI_POIListElement>> elementsPool;
    std::vector<eng::Ref<UI_POICategoryListElement>> categoryElementsPool;
    eng::Ref<::POIManager> subscribed;
    std::unique_ptr<eng::TextCollator> collator;  // of the language of the last name order
};
