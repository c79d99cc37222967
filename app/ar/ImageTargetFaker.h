#pragma once
// Makes a picture overlay (a raw image on this object) trail a target smoothly. Near the target
// (closer than 0.1 m) each step is the target's own movement since the last frame times
// SmoothMultiplier; farther away the follower closes 2 x SmoothLevel x frame time of the gap per
// frame. The first frame jumps onto the target.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/image/Image.h"
#include "engine/math/Vector3.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

class ImageTargetFaker : public eng::Behaviour {
public:
    static constexpr float kNearMetres = 0.1f;

    eng::Ref<eng::SceneObject> Target;
    eng::Ref<eng::RectTransform> TargetRect;
    eng::Ref<eng::RawImage> Image;
    eng::Ref<eng::RectTransform> ImageRect;
    int SmoothLevel = 5;
    float SmoothMultiplier = 1;
    bool DoLerp = true;
    eng::Vector3 _lastTargetPosition;
    bool _placedBefore = false;

    void VisitFields(eng::FieldVisitor& v) override;

    void Initialize(eng::SceneObject& imageTargetTransform, std::shared_ptr<const eng::Image> infoContentTexture);

protected:
    void Update() override;
};
