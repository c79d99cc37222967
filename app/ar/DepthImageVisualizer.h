#pragma once
// A development view of the smoothed environment depth: each frame the latest depth image is
// drawn into a grey texture shown by a raw image, 480 pixels high at the image's aspect.
//
// The texture is stored bottom row first, as GPU textures are (its row 0 is the depth image's
// bottom row). Grey is the depth scaled to 0..255 over 0..`displayRangeMetres`, brighter farther;
// 0 where nothing was measured, 255 at the range and beyond.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/image/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/AROcclusionManager.h"

class DepthImageVisualizer : public eng::Behaviour {
public:
    static constexpr float kShownHeight = 480;
    // Depth images larger than this (pixels) are not shown.
    static constexpr int kMaxPixels = 4096 * 4096;

    float displayRangeMetres = 5;

    eng::ARCameraManager* CameraManager() const { return _cameraManager.Get(); }
    void SetCameraManager(eng::ARCameraManager* value) { _cameraManager = value; }
    eng::AROcclusionManager* OcclusionManager() const { return _occlusionManager.Get(); }
    void SetOcclusionManager(eng::AROcclusionManager* value) { _occlusionManager = value; }
    eng::RawImage* RawImage() const { return _rawImage.Get(); }
    void SetRawImage(eng::RawImage* value) { _rawImage = value; }

    // The texture shown (null before the first depth image).
    const std::shared_ptr<eng::Image>& Texture() const { return texture; }

    void VisitFields(eng::FieldVisitor& v) override;

    // Writes `depth` into `out` (same size, Grey8), rows mirrored; false when the image is
    // malformed (its pixel count does not match its size).
    static bool ConvertDepth(const eng::DepthImage& depth, float rangeMetres, eng::Image& out);

protected:
    void Update() override;

private:
    eng::Ref<eng::ARCameraManager> _cameraManager;
    eng::Ref<eng::AROcclusionManager> _occlusionManager;
    eng::Ref<eng::RawImage> _rawImage;
    std::shared_ptr<eng::Image> texture;
    bool reportedBadImage = false;
};
