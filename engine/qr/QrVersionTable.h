#pragma once
// The QR code versions' data capacities. The decoder reports the corrected data codewords and the
// error-correction level but not the version; the capacity of each level strictly grows with the
// version, so the pair names the version, and the version the dimension (17 + 4 v modules).

#include <optional>

namespace eng {

class QrVersionTable {
public:
    static constexpr int kMinVersion = 1;
    static constexpr int kMaxVersion = 40;

    // level: 'L', 'M', 'Q' or 'H'. Nothing for an unknown level or a count no version has.
    static std::optional<int> VersionFromDataCodewords(int dataCodewords, char level);
    // 0 for an unknown level or version.
    static int DataCodewords(int version, char level);

    static constexpr int DimensionOfVersion(int version) { return 17 + 4 * version; }
    // A valid side length: 21 to 177 modules, 1 more than a multiple of 4.
    static constexpr bool IsValidDimension(int dimension) {
        return dimension >= 21 && dimension <= 177 && dimension % 4 == 1;
    }
};

}  // namespace eng
