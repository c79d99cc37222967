#pragma once
// The search bar over the map: the visitor types (part of) a place's name, with typing errors
// tolerated, and the map flies to the place whose name in the current language is closest.
//
// The field takes at most kCharacterLimit characters (a longer paste is cut, with a log line).
// Every marker of the marker layer whose place has exactly the closest name focuses on its place,
// in the layer's order (the first flight holds the camera; later ones are dropped). Without a
// marker layer the place manager flies to the first such place itself. The field is selected
// again and cleared after every search.

#include <string>

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace eng {
class InputField;
}
class POIManager;
class UI_POIVisualizer;

class UI_POISearchBar : public eng::Behaviour {
public:
    static constexpr int kCharacterLimit = 256;

    eng::Ref<eng::InputField> inputField;  // its own field when not set
    eng::Ref<::POIManager> poiManager;     // promise
    eng::Ref<UI_POIVisualizer> poiVisualizer;

    void OnSearchSubmit(const std::string& query);
    // Takes the place manager of the map that has just opened.
    void BindToMap();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void Listen();
    eng::Ref<eng::InputField> listened;
};
