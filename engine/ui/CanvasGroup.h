#pragma once
// An opacity group: alpha and input flags for everything at and below its object.
//
// The effective values at an object combine every enabled group on it and above it: the alphas
// multiply, `interactable` and `blocksRaycasts` hold only if they hold in every group. An object
// with no group above it has alpha 1 and both flags on.

#include "engine/core/Component.h"

namespace eng {

class SceneObject;

class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    // Whether the controls below take input (buttons and other pointer handlers).
    bool interactable = true;
    // Whether pointer input hits the graphics below at all; when off, the pointer passes through.
    bool blocksRaycasts = true;

    void VisitFields(FieldVisitor& v) override;

    static float EffectiveAlpha(const SceneObject& object);
    static bool EffectiveInteractable(const SceneObject& object);
    static bool EffectiveBlocksRaycasts(const SceneObject& object);
};

}  // namespace eng
