#pragma once
// Keeps its own scene object active only while its page is visible: activated on BeforeShow,
// deactivated on AfterHide.

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class PageDisabler : public eng::Behaviour {
public:
    eng::Ref<Kit::UI::Page> Page;  // own object's when not set

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
};

}  // namespace Kit::UI
