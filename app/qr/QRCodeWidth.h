#pragma once
// A code's printed width (and, with FunctionWithOffset, the offset of the content from the code)
// by a tracker's size determination settings. A width must be a finite number above 0; a missing
// delegate, a delegate that throws or a bad width gives no width and says why.

#include <optional>
#include <string>
#include <vector>

#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/Pose.h"

namespace QRHarbor {

struct QRCodeWidth {
    float width = 0;
    Pose offset;  // the identity but with FunctionWithOffset

    struct Settings {
        SizeDeterminationMode mode = SizeDeterminationMode::Fixed;
        float codeWidth = 0;
        const std::vector<WidthMapping>* codeWidths = nullptr;
        const GetWidthDelegate* getWidth = nullptr;
        const GetWidthAndOffsetDelegate* getWidthAndOffset = nullptr;
    };

    // With FunctionWithOffset `text` becomes the anchor id the delegate gave, as a decimal number.
    static std::optional<QRCodeWidth> Determine(const Settings& settings, std::string& text, std::string& problem);
    // The precision scale of a code: width x 4, or with an offset width x (|offset| x damping + 1).
    static float PrecisionScale(const QRCodeWidth& width, bool withOffset, float offsetDamping);
    // The located code's samples as correspondences: screen points of the scan and points on the
    // code's plane in metres around its centre.
    static std::vector<Sample> Correspondences(const QRScanGeometry& geometry, const QRScanResult& code, float width);
};

}  // namespace QRHarbor
