/*
 * Turns each submitted text into a focus on one place. Awake and Start both try to attach the
 * submit listener, while the place manager is resolved again at each opening of the map. A query
 * is cut, lowercased in the current locale and given to the manager's fuzzy search; the term that
 * comes back is then compared with the lowercased place names to find what to focus.
 */
#include "app/map/UI_POISearchBar.h"

#include <vector>

#include "app/data/LocalizationHelper.h"
#include "app/foundation/DI.h"
#include "app/foundation/DIFieldAttributes.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/UnicodeText.h"
#include "engine/ui/InputField.h"

void UI_POISearchBar::VisitFields(eng::FieldVisitor& v) {
    v.Field(inputField, "inputField");
    v.Promise(poiManager, "poiManager");
    v.Field(poiVisualizer, "poiVisualizer");
    eng::Behaviour::VisitFields(v);
}

void UI_POISearchBar::Awake() {
    Listen();
    MapSceneHook::EveryOpening(*this, "UI_POISearchBar", [this] { BindToMap(); });
}

void UI_POISearchBar::Start() { Listen(); }

void UI_POISearchBar::Listen() {
    if (!inputField) inputField = GetSceneObject().GetComponent<eng::InputField>();
    auto* field = inputField.Get();
    // listened holds the field already subscribed to, so the second call, from Start, adds no
    // second handler that would run every search twice.
    if (!field || listened.Get() == field) return;
    listened = field;
    field->characterLimit = kCharacterLimit;
    field->onSubmit.Add(*this, [this](const std::string& query) { OnSearchSubmit(query); });
}

void UI_POISearchBar::BindToMap() { DI::Resolve(*this); }

void UI_POISearchBar::OnSearchSubmit(const std::string& query) {
    auto* manager = poiManager.Get();
    // Without a manager or search terms the query is dropped, but the field is still selected and
    // cleared below.
    if (manager && manager->GetFuzzySearchTermsCount() > 0) {
        const std::string locale = LocalizationHelper::GetCurrentLocale();
        const std::string lowered =
            eng::UnicodeText::ToLower(eng::UnicodeText::Truncate(query, kCharacterLimit), locale);
        if (auto term = manager->FuzzySearchClosest(lowered)) {
            eng::Log::Info("[MAP] Search \"{}\" found \"{}\"", eng::LogSafe(lowered, 64), eng::LogSafe(*term, 64));
            auto named = [&](const PlaceOfInterest& poi) {
                // The comparison is exact, so a term matches only if it is lowercased the way this
                // locale does it; a place without a localized name compares as empty text.
                return eng::UnicodeText::ToLower(poi.Name.GetLocalizedString().value_or(""), locale) == *term;
            };
            if (auto* layer = poiVisualizer.Get()) {
                // A copy of the handles: a focus may reorder the layer's drawing.
                for (const auto& marker : layer->AllPOIs())
                    if (auto* m = marker.Get(); m && named(m->POI)) m->FocusOnPOI();
            } else {
                for (const auto& poi : manager->POIs)
                    if (named(poi)) {
                        manager->FocusOnPlaceOfInterest(PlaceOfInterest(poi));
                        break;
                    }
            }
        }
    }
    if (auto* field = inputField.Get()) {
        field->Select();
        field->Clear();
    }
}
