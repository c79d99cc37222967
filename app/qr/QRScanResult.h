#pragma once
// One decoded and located code. `bounds` holds the grid corners: (0, 0) in topLeft, (0, d) in
// topRight, (d, 0) in bottomLeft and (d, d) in alignmentPattern, with dimension 0.

#include <string>
#include <vector>

#include "app/qr/QRLocation.h"
#include "app/qr/Sample.h"

namespace QRHarbor {

struct QRScanResult {
    QRLocation position;
    QRLocation bounds;
    std::string content;
    std::vector<Sample> samples;
    bool mirrored = false;
};

}  // namespace QRHarbor
