#pragma once
// `guide detect`: finds image targets (reference pictures given on the command line) in photos
// (PNG or JPEG) with the engine's planar detector and prints one JSON object a line per image, with
// each target's corners (image pixels, origin top left: the picture's top-left, top-right,
// bottom-right and bottom-left corners) and the feature matches that agreed; given the camera's
// vertical field of view and the target's printed width, also its pose relative to the camera
// (left-handed, y up, the camera looking along +z), as `guide scan` gives a code's.

#include <string>
#include <vector>

namespace guidehost {

// `args` are the arguments after "detect". Returns the exit status: 0 when every image was read,
// 1 when one could not be, 2 for a bad command line (or a reference picture that cannot be used).
int RunDetectCommand(const std::vector<std::string>& args);

}  // namespace guidehost
