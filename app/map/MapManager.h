#pragma once
// Puts the map at its start position and zoom when it has initialized.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class AbstractMap;

class MapManager : public eng::Behaviour {
public:
    eng::Ref<::AbstractMap> AbstractMap;
    std::string startPosition;  // "lat, lon"
    float startZoom = 15;

    // Redraws the map at the start position and zoom (run when the map has initialized).
    void Init();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
};
