/*
 * Displays the manager's places, or a grid of its categories, in one content holder by switching
 * pooled rows on and off. Ordering sorts the manager's own places and then calls ShowContent,
 * which applies the favourites and category filters and re-sets rows from the front of the pool.
 * The filter button moves between the places and the grid using categoryIDFilter and inSelection.
 * New place data from the manager also leads to ShowContent.
 */
#include "app/map/UI_POIListPanel.h"

#include <cmath>
#include <limits>

#include "app/data/LocalizationHelper.h"
#include "app/foundation/DI.h"
#include "app/foundation/DIFieldAttributes.h"
#include "app/kit/ui/Page.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POIListOrder.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POICategoryButton.h"
#include "app/map/UI_POICategoryListElement.h"
#include "app/map/UI_POIListElement.h"
#include "app/map/UserLocationTarget.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/l10n/TextCollator.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

// Defined here, where TextCollator is a complete type, as the unique_ptr member needs for its
// deletion.
UI_POIListPanel::UI_POIListPanel() = default;
UI_POIListPanel::~UI_POIListPanel() = default;

void UI_POIListPanel::VisitFields(eng::FieldVisitor& v) {
    v.Field(page, "page");
    v.Field(content, "content");
    v.Field(favoritesOnly, "favoritesOnly");
    v.Field(filterStringEvent, "filterStringEvent");
    v.Field(filterCrossImage, "filterCrossImage");
    v.Promise(poiManager, "poiManager");
    eng::Behaviour::VisitFields(v);
}

void UI_POIListPanel::Awake() {
    SetFilterLabel(filterLocalizedString);
    MapSceneHook::EveryOpening(*this, "UI_POIListPanel", [this] { BindToMap(); });
}

void UI_POIListPanel::Start() {
    // The content holds the scene data's sample rows until the panel fills it.
    auto* holder = content.Get();
    if (!holder) return;
    auto& object = holder->GetSceneObject();
    // The children are collected first and destroyed afterwards, so removing one cannot shift the
    // indexes of the loop. Pooled rows are spared because the list may have been filled before
    // Start ran.
    std::vector<eng::SceneObject*> old;
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
        auto& child = object.Child(i);
        bool pooled = false;
        for (auto& row : elementsPool) pooled = pooled || (row && &row->GetSceneObject() == &child);
        for (auto& row : categoryElementsPool) pooled = pooled || (row && &row->GetSceneObject() == &child);
        if (!pooled) old.push_back(&child);
    }
    for (auto* child : old) {
        child->SetActive(false);
        eng::Destroy(*child);
    }
}

void UI_POIListPanel::BindToMap() {
    // The manager may be there right after this call or come later through the callback. Both
    // paths lead to Subscribe, which ignores a manager it already has.
    DI::Resolve(*this, [this](const eng::TypeKey&) {
        if (auto* manager = poiManager.Get()) Subscribe(*manager);
    });
    if (auto* manager = poiManager.Get()) Subscribe(*manager);
}

void UI_POIListPanel::Subscribe(POIManager& manager) {
    // BindToMap runs at every opening; without this check the same manager would collect handlers
    // and each fetch would rebuild the list several times.
    if (subscribed.Get() == &manager) return;
    subscribed = &manager;
    // Places that arrive while the list is up show at once.
    manager.OnPOIDataFetched.Add(*this, [this] { ShowContent(); });
}

void UI_POIListPanel::SetFilterLabel(const eng::LocalizedString& text) {
    if (auto* label = filterStringEvent.Get()) label->SetStringReference(text);
}

void UI_POIListPanel::ShowFilterCross(bool shown) {
    if (auto* cross = filterCrossImage.Get()) cross->SetActive(shown);
}

void UI_POIListPanel::OrderElementsByDistance() {
    auto* manager = poiManager.Get();
    if (!manager) {
        eng::Log::Warning("[MAP] {}: no place manager to order the list by distance", Name());
        return;
    }
    const ::UserLocationTarget* user = manager->UserLocationTarget.Get();
    // The manager's own location target goes first, and the shared instance is used only when that
    // is empty.
    if (!user) user = ::UserLocationTarget::Instance.Get();
    for (auto& poi : manager->POIs) {
        const auto position = poi.VectorLocation();
        // NaN marks an unknown distance, for want of a user position or of a place position. It is
        // neither less than, equal to nor greater than any number, so code that compares distances
        // must treat it separately.
        poi.Distance = user && position ? user->GetDistance(*position) : std::numeric_limits<double>::quiet_NaN();
    }
    POIListOrder::ByDistance(manager->POIs);
    ShowContent();
}

// The collator is kept until the language changes, then replaced. The returned reference is
// therefore good only until a later call under another language.
const eng::TextCollator& UI_POIListPanel::Collator() {
    const std::string locale = LocalizationHelper::GetCurrentLocale();
    if (!collator || collator->LocaleCode() != locale) collator = std::make_unique<eng::TextCollator>(locale);
    return *collator;
}

void UI_POIListPanel::OrderElementsByName() {
    auto* manager = poiManager.Get();
    if (!manager) {
        eng::Log::Warning("[MAP] {}: no place manager to order the list by name", Name());
        return;
    }
    // The names run parallel to POIs by index, so nothing may reorder the places before ByName
    // gets both. A name without a translation becomes an empty string.
    std::vector<std::string> names;
    names.reserve(manager->POIs.size());
    for (const auto& poi : manager->POIs) names.push_back(poi.Name.GetLocalizedString().value_or(""));
    POIListOrder::ByName(manager->POIs, names, Collator());
    ShowContent();
}

// Both pools are hidden because place rows and grid rows share the same holder.
void UI_POIListPanel::HideAll() {
    for (auto& row : categoryElementsPool)
        if (auto* r = row.Get()) r->GetSceneObject().SetActive(false);
    for (auto& row : elementsPool)
        if (auto* r = row.Get()) r->GetSceneObject().SetActive(false);
}

void UI_POIListPanel::RebuildContent() {
    if (auto* holder = content.Get()) eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*holder);
}

void UI_POIListPanel::ShowContent() {
    HideAll();
    auto* manager = poiManager.Get();
    auto* holder = content.Get();
    if (!manager || !holder) return;
    std::size_t used = 0;
    for (const auto& poi : manager->POIs) {
        const bool favorite = manager->IsPOIFavorite(poi);
        if (favoritesOnly && !favorite) continue;
        if (!categoryIDFilter.empty() && categoryIDFilter != poi.CategoryID) continue;
        // A row is made only when the pool is used up: with 5 pooled rows and 7 matching places,
        // five are reused and two are made. If 3 places match next time, the other four rows stay
        // hidden from HideAll.
        if (used == elementsPool.size()) {
            if (!elementPrefab) {
                eng::Log::Error("[MAP] {}: no row template for the list", Name());
                break;
            }
            UI_POIListElement& row = elementPrefab(holder->GetSceneObject());
            row.poiManager = poiManager;
            // Added at creation only. Doing this for each reuse would stack handlers, and two of
            // them would toggle a favourite on and straight off again.
            row.OnFavoriteButtonPressed.Add(*this, [this](const PlaceOfInterest& p) { OnFavorite(p); });
            elementsPool.emplace_back(&row);
        }
        auto* row = elementsPool[used++].Get();
        if (!row) continue;
        row->Set(poi, favorite);
        row->GetSceneObject().SetActive(true);
    }
    // The layout is rebuilt once, after all rows have their content and visibility.
    RebuildContent();
}

void UI_POIListPanel::OnFavorite(const PlaceOfInterest& poi) {
    if (auto* manager = poiManager.Get()) manager->ToggleFavoritePOI(poi.ID);
}

void UI_POIListPanel::OnFilterButtonClicked() {
    // An active filter comes first: the press clears it and shows the places. Without one, the
    // first press opens the grid and the next press returns to the places with nothing chosen.
    if (!categoryIDFilter.empty()) {
        categoryIDFilter.clear();
        SetFilterLabel(filterLocalizedString);
        ShowFilterCross(false);
        ShowContent();
        inSelection = false;
    } else if (!inSelection) {
        ShowCategoryContent();
        inSelection = true;
    } else {
        ShowContent();
        inSelection = false;
    }
}

void UI_POIListPanel::ShowCategoryContent() {
    HideAll();
    auto* manager = poiManager.Get();
    auto* holder = content.Get();
    if (!manager || !holder) return;
    std::size_t rowIndex = 0, slot = 0;
    UI_POICategoryListElement* row = nullptr;
    // A null row means that the next category starts a new one. With 3 slots per row, 7 categories
    // take three rows, the last using just its first slot.
    for (const auto& category : manager->POICategories()) {
        if (!row) {
            if (rowIndex == categoryElementsPool.size()) {
                if (!categoryElementPrefab) {
                    eng::Log::Error("[MAP] {}: no category row template for the list", Name());
                    break;
                }
                categoryElementsPool.emplace_back(&categoryElementPrefab(holder->GetSceneObject()));
            }
            row = categoryElementsPool[rowIndex++].Get();
            // A row without slots would make the index below invalid, so the filling stops here.
            if (!row || row->CategoryButtons.empty()) {
                eng::Log::Error("[MAP] {}: a category row without slots", Name());
                break;
            }
            // Hiding a row disables its slots, which then hide themselves, so after this line only
            // the slots given to Init become visible again.
            row->GetSceneObject().SetActive(true);
            slot = 0;
        }
        if (auto* button = row->CategoryButtons[slot].Get())
            button->Init(category, [this](const POICategory& chosen) { OnCategoryButtonPressed(chosen); });
        eng::Log::Info("Initializing {}", category.Name.GetLocalizedString().value_or(category.ID));
        if (++slot == row->CategoryButtons.size()) row = nullptr;
    }
    RebuildContent();
}

void UI_POIListPanel::OnCategoryButtonPressed(const POICategory& category) {
    // Set before ShowContent, which reads it to pick the places.
    categoryIDFilter = category.ID;
    ShowFilterCross(true);
    SetFilterLabel(category.Name);
    ShowContent();
    inSelection = false;
}
