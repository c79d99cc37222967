#pragma once
// The QR decoder's local-average ("hybrid") binarization, bit for bit: the image in blocks of 8 x 8
// pixels; a block with contrast (its range above 24) has its mean as its black point, a flat block
// half its minimum or, inside the image, its upper and left neighbours' average when that is above
// its minimum (a flat block is taken as light ground unless its neighbours say it is dark). Each
// block is then cut at the mean black point of the 5 x 5 blocks around it (moved inside the grid at
// the edges): a pixel is black when its value is at most that. Images below 40 pixels on a side get
// the global histogram instead, as the decoder does.
//
// It copes with uneven light and low contrast that defeat one global threshold, at about twice
// its cost.

#include "engine/qr/BitImage.h"
#include "engine/qr/GreyView.h"

namespace eng {

class LocalAverageBinarizer {
public:
    static constexpr int kBlock = 8;
    static constexpr int kMinDynamicRange = 24;
    static constexpr int kMinSide = 5 * kBlock;

    // False, leaving `out` empty, only where the global fallback finds no contrast.
    static bool Binarize(const GreyView& grey, bool inverted, BitImage& out);
};

}  // namespace eng
