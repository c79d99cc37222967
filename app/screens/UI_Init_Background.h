#pragma once
// The start scene's copy of the intro's sliding picture: placed at once, at 0 on creation.

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
namespace eng {
class RectTransform;
}

class UI_Init_Background : public eng::Behaviour, public PageWrapping<UI_Init_Background> {
public:
    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<eng::RectTransform> BackgroundRect;

    void SetProgress(float progress);

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override { SetProgress(0); }
};
