#pragma once
// The audio player page of the UI scene, for the modules of the AR scene that play commentaries.

#include "app/kit/ui/Page.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class AudioModuleReferenceProvider : public eng::Behaviour {
public:
    eng::Ref<Kit::UI::Page> audioPage;

    void VisitFields(eng::FieldVisitor& v) override;
};
