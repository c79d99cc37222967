#pragma once
// `guide scan`: finds the QR codes of photos (PNG or JPEG) with the app's locator and prints one
// JSON object a line per image, with each code's text, size, finder and alignment centres (image
// pixels, origin top left) and, given the camera's vertical field of view and the code's printed
// width, its pose relative to the camera (left-handed, y up, the camera looking along +z) and the
// method that gave it: "p3p" (the three-point candidates) or "homography" (a robust fit of all
// samples, where every candidate was rejected); "position" is null only with a "poseError".

#include <string>
#include <vector>

namespace guidehost {

// `args` are the arguments after "scan". Returns the exit status: 0 when every image was read,
// 1 when one could not be, 2 for a bad command line.
int RunScanCommand(const std::vector<std::string>& args);

}  // namespace guidehost
