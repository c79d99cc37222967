/*
 * Turns environment depth into a grey picture on a raw image. Update acquires the depth, bounds
 * its size, makes sure a texture of that size is on the raw image, has ConvertDepth fill it and
 * then fits the rect to its aspect. ConvertDepth is static and works on its arguments alone. A
 * frame that yields no depth image leaves the last picture standing.
 */
#include "app/ar/DepthImageVisualizer.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Mathf.h"
#include "engine/ui/RectTransform.h"

void DepthImageVisualizer::VisitFields(eng::FieldVisitor& v) {
    v.Field(_cameraManager, "_cameraManager");
    v.Field(_occlusionManager, "_occlusionManager");
    v.Field(_rawImage, "_rawImage");
    v.Field(displayRangeMetres, "displayRangeMetres");
    Behaviour::VisitFields(v);
}

bool DepthImageVisualizer::ConvertDepth(const eng::DepthImage& depth, float rangeMetres, eng::Image& out) {
    // The value count must match before any pixel is read; the product is taken in size_t so that
    // large sizes do not overflow int.
    if (depth.width <= 0 || depth.height <= 0 ||
        depth.metres.size() != static_cast<size_t>(depth.width) * static_cast<size_t>(depth.height))
        return false;
    // The caller allocates `out`; a wrong size or format is refused, not corrected.
    if (out.Width() != depth.width || out.Height() != depth.height || out.Format() != eng::PixelFormat::Grey8)
        return false;
    // A range of 5 gives 51 grey levels per metre, so 2 m becomes 102. A range of 0 or less makes
    // finite depths black instead of dividing by zero.
    const float scale = rangeMetres > 0 ? 255.0f / rangeMetres : 0.0f;
    for (int y = 0; y < depth.height; ++y) {
        uint8_t* row = out.Row(depth.height - 1 - y);
        for (int x = 0; x < depth.width; ++x) {
            const float m = depth.At(x, y);
            // Not measured (0, negative, NaN) is black; +infinity clamps to white.
            const float grey = m > 0 ? eng::Mathf::Clamp(m * scale, 0.0f, 255.0f) : 0.0f;
            row[x] = static_cast<uint8_t>(eng::Mathf::RoundToInt(grey));
        }
    }
    return true;
}

void DepthImageVisualizer::Update() {
    auto* occlusion = _occlusionManager.Get();
    auto* raw = _rawImage.Get();
    if (!occlusion || !raw) return;
    // The acquired image is this frame's copy; it goes when this scope ends, on every path.
    eng::DepthImage depth;
    if (!occlusion->TryAcquireEnvironmentDepthCpuImage(depth)) return;
    // Widened before multiplying, so an oversized image is compared with the limit rather than
    // wrapping around it.
    const bool sizeOk = depth.width > 0 && depth.height > 0 &&
                        static_cast<long long>(depth.width) * depth.height <= kMaxPixels;
    if (!sizeOk) {
        // Both warnings share this flag and nothing here clears it, so a stream of bad images logs
        // once.
        if (!reportedBadImage) eng::Log::Warning("[DepthImage] A depth image of {}x{} is not shown", depth.width, depth.height);
        reportedBadImage = true;
        return;
    }
    // The texture is overwritten in place from frame to frame; a new one is made when the size
    // changes or the raw image was given another texture.
    if (!texture || raw->texture != texture || texture->Width() != depth.width || texture->Height() != depth.height) {
        texture = std::make_shared<eng::Image>(depth.width, depth.height, eng::PixelFormat::Grey8);
        raw->texture = texture;
    }
    if (!ConvertDepth(depth, displayRangeMetres, *texture)) {
        if (!reportedBadImage)
            eng::Log::Warning("[DepthImage] A depth image of {}x{} with {} values is not shown", depth.width,
                              depth.height, depth.metres.size());
        reportedBadImage = true;
        return;
    }
    if (auto* rect = raw->GetSceneObject().GetComponent<eng::RectTransform>()) {
        // A 256x192 image is shown 640 wide: 256 / 192 x 480. The size check above keeps the
        // divisor from being zero.
        float width = eng::Mathf::Round(static_cast<float>(texture->Width()) / static_cast<float>(texture->Height()) *
                                        kShownHeight);
        rect->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, width);
        rect->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Vertical, kShownHeight);
    }
}
