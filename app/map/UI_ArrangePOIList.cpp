/*
 * On showing, has the linked switches apply their looks again, in list order, passing over
 * references that are empty.
 */
#include "app/map/UI_ArrangePOIList.h"

#include "app/map/UI_MapListViewToggle.h"
#include "engine/core/FieldVisitor.h"

void UI_ArrangePOIList::VisitFields(eng::FieldVisitor& v) {
    v.Field(mapListViewToggles, "mapListViewToggles");
    eng::Behaviour::VisitFields(v);
}

void UI_ArrangePOIList::OnShow() {
    for (auto& toggle : mapListViewToggles)
        if (auto* t = toggle.Get()) t->OnShow();
}
