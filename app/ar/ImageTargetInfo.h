#pragma once
// One image target of the downloaded content: the picture the tracker learns, its printed width,
// the content template placed on it and what happens to that content out of sight.

#include <memory>
#include <string>

#include "app/ar/OutOfSightTrackingAction.h"
#include "engine/image/Image.h"
#include "engine/prefab/DataAsset.h"
#include "engine/prefab/ObjectTemplate.h"

class ImageTargetInfo : public eng::DataAsset {
public:
    std::shared_ptr<eng::Image> texture;
    std::string id;
    float width = 0;  // metres
    // Its root must carry a TrackedObject.
    std::shared_ptr<eng::ObjectTemplate> content;
    std::string faceFilterName;
    OutOfSightTrackingAction outOfSightAction = OutOfSightTrackingAction::Discard;
    float cooldown = 10;  // seconds under Cooldown

    void VisitFields(eng::FieldVisitor& v) override;
    // The text form log lines print: "orloj (ImageTargetInfo)".
    std::string ToString() const;
};
