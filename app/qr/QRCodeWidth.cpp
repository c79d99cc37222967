/*
 * Gives a located code its size in metres and turns its samples into point pairs on that scale.
 * Determine has to succeed first: its width feeds Correspondences, and its width and offset feed
 * PrecisionScale. Nothing is kept between calls, and the settings only borrow the tracker's rules
 * and delegates, which must outlive the call.
 */
#include "app/qr/QRCodeWidth.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

namespace QRHarbor {

namespace {

bool FinitePose(const Pose& p) {
    const auto& v = p.position;
    const auto& q = p.rotation;
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(q.x) &&
           std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

std::optional<QRCodeWidth> QRCodeWidth::Determine(const Settings& s, std::string& text, std::string& problem) {
    QRCodeWidth result;
    problem.clear();
    // Both levels can be empty: the pointer may be null, and the function it points to may be
    // unset.
    const bool haveWidth = s.getWidth && *s.getWidth;
    try {
        switch (s.mode) {
            case SizeDeterminationMode::Fixed: result.width = s.codeWidth; break;
            case SizeDeterminationMode::Map: {
                const WidthMapping* rule = nullptr;
                // The first rule in list order wins. A rule with an empty `contains` is found in
                // every text, so rules after it are never reached.
                if (s.codeWidths)
                    for (const auto& m : *s.codeWidths)
                        if (text.find(m.contains) != std::string::npos) {
                            rule = &m;
                            break;
                        }
                if (rule) result.width = rule->width;
                else if (haveWidth) result.width = (*s.getWidth)(text);
                else problem = "no width rule matches and no width delegate is set";
                break;
            }
            case SizeDeterminationMode::Function:
                if (haveWidth) result.width = (*s.getWidth)(text);
                else problem = "no width delegate is set";
                break;
            case SizeDeterminationMode::FunctionWithOffset:
                if (s.getWidthAndOffset && *s.getWidthAndOffset) {
                    const WidthAndOffset w = (*s.getWidthAndOffset)(text);
                    result.width = w.width;
                    result.offset = w.pose;
                    // The text is replaced before the pose and width are checked, so it has
                    // changed even when those checks end in no result. A delegate that throws
                    // leaves it as it was.
                    text = std::to_string(w.anchorId);
                    if (!FinitePose(result.offset)) problem = "the offset pose is not finite";
                } else {
                    problem = "no width and offset delegate is set";
                }
                break;
        }
    } catch (const std::exception& e) {
        problem = std::string("the width delegate failed: ") + e.what();
    }
    // An earlier problem is kept, as it is the real cause of the width still being 0. NaN and
    // infinity fail here too.
    if (problem.empty() && !(std::isfinite(result.width) && result.width > 0))
        problem = fmt::format("the width {} is not a finite number above 0", result.width);
    if (!problem.empty()) return std::nullopt;
    return result;
}

// With width 0.1, an offset 0.4 long and damping 2.5 the scale is 0.1 x (0.4 x 2.5 + 1) = 0.2;
// without an offset it is 0.4.
float QRCodeWidth::PrecisionScale(const QRCodeWidth& w, bool withOffset, float offsetDamping) {
    const float k = withOffset ? w.offset.position.Magnitude() * offsetDamping + 1 : 4.0f;
    return w.width * k;
}

std::vector<Sample> QRCodeWidth::Correspondences(const QRScanGeometry& geometry, const QRScanResult& code, float width) {
    std::vector<Sample> out;
    const double d = code.position.dimension;
    // Written as a negation so that NaN also returns empty, before the divisions by d.
    if (!(d > 0)) return out;
    out.reserve(code.samples.size());
    for (const auto& s : code.samples) {
        const eng::Vector2 screen = QRScanRound::ToScreen(geometry, s.image);
        // Code units run from 0 to d and become metres around the centre: with d = 25 and width
        // 0.1, 0 gives -0.05, 12.5 gives 0 and 25 gives 0.05.
        out.push_back({Point{screen.x, screen.y},
                       Point{s.param.x * width / d - width / 2.0, s.param.y * width / d - width / 2.0}});
    }
    return out;
}

}  // namespace QRHarbor
