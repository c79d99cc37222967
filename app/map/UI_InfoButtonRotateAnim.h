#pragma once
// The info icon of a list row: turns a quarter clockwise while the row's description is open.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class RectTransform;
}

class UI_InfoButtonRotateAnim : public eng::Behaviour {
public:
    static constexpr float kOpenAngle = -90;
    static constexpr double kSeconds = 0.3;

    eng::Ref<eng::RectTransform> transform;  // its own rectangle

    void OpenAnim();
    void CloseAnim();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    void RotateTo(float degrees);
};
