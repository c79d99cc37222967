/*
 * Converts between a QR version and its number of data codewords through one constant table,
 * indexed by level and then by version - 1. LevelIndex turns the letter into the row for both
 * lookups. Bad input is reported through the return value, not by an exception.
 */
#include "engine/qr/QrVersionTable.h"

namespace eng {

namespace {

// Data codewords per version 1..40, for the levels L, M, Q, H (ISO/IEC 18004, table 7).
constexpr int kDataCodewords[4][40] = {
    {19,   34,   55,   80,   108,  136,  156,  194,  232,  274,  324,  370,  428,  461,
     523,  589,  647,  721,  795,  861,  932,  1006, 1094, 1174, 1276, 1370, 1468, 1531,
     1631, 1735, 1843, 1955, 2071, 2191, 2306, 2434, 2566, 2702, 2812, 2956},
    {16,   28,   44,   64,   86,   108,  124,  154,  182,  216,  254,  290,  334,  365,
     415,  453,  507,  563,  627,  669,  714,  782,  860,  914,  1000, 1062, 1128, 1193,
     1267, 1373, 1455, 1541, 1631, 1725, 1812, 1914, 1992, 2102, 2216, 2334},
    {13,  22,  34,  48,  62,  76,  88,  110, 132, 154,  180,  206,  244,  261,
     295, 325, 367, 397, 445, 485, 512, 568, 614, 664,  718,  754,  808,  871,
     911, 985, 1033, 1115, 1171, 1231, 1286, 1354, 1426, 1502, 1582, 1666},
    {9,   16,  26,  36,  46,  60,  66,  86,  100, 122, 140, 158, 180, 197,
     223, 253, 283, 313, 341, 385, 406, 442, 464, 514, 538, 596, 628, 661,
     701, 745, 793, 845, 901, 961, 986, 1054, 1096, 1142, 1222, 1276},
};

// The indices must match the row order of kDataCodewords. Lower-case letters and '?' give -1,
// which callers must test before indexing.
int LevelIndex(char level) {
    switch (level) {
    case 'L': return 0;
    case 'M': return 1;
    case 'Q': return 2;
    case 'H': return 3;
    default: return -1;
    }
}

}  // namespace

// The level is needed because counts repeat across rows: 16 is version 1 at M but version 2 at H.
// Only an exact count matches, so 17 yields nothing at any level.
std::optional<int> QrVersionTable::VersionFromDataCodewords(int dataCodewords, char level) {
    const int index = LevelIndex(level);
    if (index < 0) return std::nullopt;
    for (int v = kMinVersion; v <= kMaxVersion; ++v)
        if (kDataCodewords[index][v - 1] == dataCodewords) return v;
    return std::nullopt;
}

int QrVersionTable::DataCodewords(int version, char level) {
    const int index = LevelIndex(level);
    if (index < 0 || version < kMinVersion || version > kMaxVersion) return 0;
    return kDataCodewords[index][version - 1];
}

}  // namespace eng
