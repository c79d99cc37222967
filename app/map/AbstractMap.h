#pragma once
// The map of a map scene: the scene component that holds the engine's map view (centre, zoom,
// geographic and world positions, the Initialized and Updated events). The map camera, the
// place manager and the tile layer all work on its view.

#include "engine/core/Component.h"
#include "engine/geo/MapView.h"

class AbstractMap : public eng::Behaviour {
public:
    eng::MapView& View() { return view; }
    const eng::MapView& View() const { return view; }

    void VisitFields(eng::FieldVisitor& v) override { eng::Behaviour::VisitFields(v); }

private:
    eng::MapView view;
};
