#pragma once
// One row of the category grid: a fixed number of category slots, filled from the left.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class UI_POICategoryButton;

class UI_POICategoryListElement : public eng::Behaviour {
public:
    std::vector<eng::Ref<UI_POICategoryButton>> CategoryButtons;

    void VisitFields(eng::FieldVisitor& v) override;
};
