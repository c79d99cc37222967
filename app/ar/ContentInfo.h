#pragma once
// The AR content root: the image targets of the exhibition, in order.

#include <memory>
#include <vector>

#include "app/ar/ImageTargetInfo.h"
#include "engine/prefab/DataAsset.h"

class ContentInfo : public eng::DataAsset {
public:
    std::vector<std::shared_ptr<ImageTargetInfo>> ImageTargets;

    void VisitFields(eng::FieldVisitor& v) override;
    // A new root with a new list of the same target descriptions (they are shared, the list is not).
    std::shared_ptr<ContentInfo> Clone() const;
};
