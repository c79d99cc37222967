#pragma once
// A large target learnt as several parts: its content sits at the mean of the centres that the
// fully tracked parts imply, and glides there (a rate of 10 per second, clamped per frame).

#include <chrono>
#include <span>
#include <vector>

#include "app/ar/PartialTargetPart.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

class PartialTarget : public eng::Behaviour {
public:
    std::vector<eng::Ref<PartialTargetPart>> Parts;
    eng::Ref<eng::SceneObject> Content;
    float Width = 1;  // metres, the whole target
    eng::Vector3 targetPos;
    eng::Quaternion targetRot = eng::Quaternion::Identity;
    eng::Vector3 targetScale = eng::Vector3::One;
    std::chrono::system_clock::time_point lastUpdate;

    void VisitFields(eng::FieldVisitor& v) override;

    void UpdateContent();
    static eng::Vector3 AverageV3(std::span<const eng::Vector3> vectors);
    // The mean rotation: each one turned into the first one's hemisphere, summed, normalised.
    static eng::Quaternion AverageRotation(std::span<const eng::Quaternion> rotations);

protected:
    void Awake() override;
    void Update() override;
};
