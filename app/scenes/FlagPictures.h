#pragma once
// The flags of the language list, drawn by the program at a given size (RGBA, row 0 at the top),
// so that the intro's first page has them before any content has arrived. Edges are smoothed by
// sampling each pixel 4x4 times.

#include "engine/image/Image.h"

namespace FlagPictures {

// White over red with a blue wedge from the hoist reaching half the width.
eng::Image Czech(int width, int height);
// Blue with the white and red diagonal crosses and the white-edged red cross.
eng::Image British(int width, int height);
// A plain flag in the style's soft tone, for a language without one.
eng::Image Plain(int width, int height);

}  // namespace FlagPictures
