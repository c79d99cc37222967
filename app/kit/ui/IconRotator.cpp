/*
 * Turns the object about z by an angle scaled with the frame time: speed 90 over 0.02 seconds
 * gives -1.8 degrees.
 */
#include "app/kit/ui/IconRotator.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace Kit::UI {

void IconRotator::VisitFields(eng::FieldVisitor& v) {
    v.Field(speed, "speed");
    eng::Behaviour::VisitFields(v);
}

void IconRotator::Update() {
    float degrees = -speed * static_cast<float>(eng::Time::DeltaSeconds());
    GetSceneObject().GetTransform().Rotate(eng::Vector3(0, 0, degrees));
}

}  // namespace Kit::UI
