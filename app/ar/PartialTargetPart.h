#pragma once
// One separately learnt piece of a large target: its reference name, where its centre sits in the
// whole target (a fraction of the whole, x across and y along the picture) and its width as a
// fraction of the whole's. The content manager feeds it the tracked image of its name each frame.

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/image/Image.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/xr/ARTrackedImage.h"
#include "engine/xr/XrTypes.h"

class PartialTargetPart : public eng::Behaviour {
public:
    std::string targetID;
    eng::Vector2 Offset;
    float Size = 1;
    std::shared_ptr<eng::Image> Image;
    eng::Vector2 TrackedSize;  // metres, as the tracker last reported the part
    eng::Event<> OnStateChange;

    eng::TrackingState State() const { return state; }
    void SetState(eng::TrackingState value) { state = value; }

    void VisitFields(eng::FieldVisitor& v) override;

    // Takes the tracked image's state; on full tracking the part moves onto the image.
    void UpdateState(eng::ARTrackedImage& image);
    // The whole target's centre as this part implies it (world space).
    eng::Vector3 GetParentPosition() const;

protected:
    // With the tracking debugger on: the whole target as this part implies it.
    void Update() override;

private:
    eng::TrackingState state = eng::TrackingState::None;
};
