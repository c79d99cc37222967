#pragma once
// One page dot of a snapping view: OnColor while its item is the current one, OffColor otherwise,
// fading over FadeDuration or set at once.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"

namespace eng {
class Graphic;
}

namespace Kit::UI {

class SnappingScrollRectIndicator : public eng::Behaviour {
public:
    eng::Ref<eng::Graphic> Image;
    eng::Color OnColor{1.0f, 1.0f, 1.0f, 1.0f};
    eng::Color OffColor{1.0f, 1.0f, 1.0f, 0.4f};
    float FadeDuration = 0.2f;

    bool IsSelected() const { return isSelected; }

    void VisitFields(eng::FieldVisitor& v) override;

    virtual void Select();
    virtual void SelectInstantly();
    virtual void Deselect();
    virtual void DeselectInstantly();

private:
    void FadeTo(const eng::Color& color);
    void SetColor(const eng::Color& color);

    bool isSelected = false;
};

}  // namespace Kit::UI
