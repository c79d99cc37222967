#pragma once
// Keeps the document's background larger than the area it covers, so that the picture never shows
// its edges: every frame, 1.3 times the parent's width, and 1.3 times its height but at least 1800.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class RectTransform;
}

class UI_DocumentBGResizer : public eng::Behaviour {
public:
    static constexpr float kScale = 1.3f;
    static constexpr float kMinHeight = 1800;

    eng::Ref<eng::RectTransform> rectTransform;
    eng::Ref<eng::RectTransform> parentRectTransform;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Update() override;
};
