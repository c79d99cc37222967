#pragma once
// Draws a canvas only while its page is visible: from the first moment of a fade-in (BeforeShow)
// to the end of a fade-out (AfterHide).

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"

namespace eng {
class Canvas;
}

namespace Kit::UI {

class PageCanvasDriver : public eng::Behaviour {
public:
    eng::Ref<Kit::UI::Page> Page;     // own object's when not set
    eng::Ref<eng::Canvas> Canvas;     // own object's when not set

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
};

}  // namespace Kit::UI
