#pragma once
// The row of list-order switches above a place list: showing the list shows their looks again
// (and orders the list by the switch that is on).

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class UI_MapListViewToggle;

class UI_ArrangePOIList : public eng::Behaviour {
public:
    std::vector<eng::Ref<UI_MapListViewToggle>> mapListViewToggles;

    void OnShow();

    void VisitFields(eng::FieldVisitor& v) override;
};
