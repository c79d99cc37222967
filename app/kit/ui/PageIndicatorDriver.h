#pragma once
// Colours a graphic by a page's state: OnColor while it shows, OffColor while it hides, fading
// over FadeLength when the page fades and at once when it is set instantly.

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"

namespace eng {
class Graphic;
}

namespace Kit::UI {

class PageIndicatorDriver : public eng::Behaviour {
public:
    static constexpr const char* kNoPage = "No PageCollection set. This component will not work. Fix immediately!";
    static constexpr const char* kNoGraphic = "No Graphic set. This component will not work. Fix immediately!";

    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<eng::Graphic> Image;
    eng::Color OnColor{1.0f, 1.0f, 1.0f, 1.0f};
    eng::Color OffColor{1.0f, 1.0f, 1.0f, 1.0f};
    float FadeLength = 0.2f;

    void VisitFields(eng::FieldVisitor& v) override;

    virtual void Select();
    virtual void SelectInstantly();
    virtual void Deselect();
    virtual void DeselectInstantly();
    virtual void SwitchToState(bool state);
    virtual void SwitchToStateInstantly(bool state);

protected:
    void Awake() override;
};

}  // namespace Kit::UI
