#pragma once
// Where the screen renderer finds the pictures that images name by `sprite`: pictures added by
// the program (the app's own graphics), shapes drawn at any size (rounded panels, round knobs,
// corner marks: the "sliced" frames of the UI, crisp at every screen size), a folder of picture
// files, and the pictures of the content bundles already on the device (the sprite's name is the
// asset's key; nothing is downloaded here). Looked up in that order; a picture found in a file
// or a bundle is decoded once and kept.
//
//   eng::SpriteLibrary sprites;
//   sprites.AddShape("panel", {eng::SpriteShape::Kind::RoundedRect, 24});
//   sprites.UseContent(&eng::ContentSystem::Get());
//   auto sprite = sprites.Find("background_old_paper_texture.jpg");   // null: not there (logged once)
//
// Used on the main thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/math/Vector4.h"

namespace eng {

class ContentSystem;

struct SpriteShape {
    enum class Kind {
        RoundedRect,     // the rectangle with rounded corners of `radius`
        Ellipse,         // the ellipse inside the rectangle (a circle in a square)
        CornerBrackets,  // four corner marks of `radius` length, `stroke` thick (a viewfinder)
    };
    Kind kind = Kind::RoundedRect;
    // Pixels at a `pixelsPerUnitMultiplier` of 1; a larger multiplier draws smaller corners.
    float radius = 0;
    // 0 fills the shape; above 0 draws its outline this many pixels thick.
    float stroke = 0;
};

struct Sprite {
    std::string name;
    // RGBA, row 0 at the top; null for a shape.
    std::shared_ptr<const Image> image;
    // The frame of a sliced picture in its pixels (left, bottom, right, top): the corners keep
    // their size, the edges and the middle stretch. All 0: the picture stretches as a whole.
    Vector4 border{0, 0, 0, 0};
    SpriteShape shape;
    bool IsShape() const { return !image; }
};

class SpriteLibrary {
public:
    // Pictures from files and bundles larger than this are refused.
    static constexpr int kMaxSide = 4096;

    void Add(const std::string& name, std::shared_ptr<const Image> image, Vector4 border = {0, 0, 0, 0});
    void AddShape(const std::string& name, SpriteShape shape);
    // "<folder>/<name>", "<name>.png" or "<name>.jpg" for names of letters, digits, "_", "-"
    // and "." (not starting with "."); other names are never looked up on disk.
    void AddFolder(std::filesystem::path folder);
    // The content system whose cached bundles hold pictures by key (null: none).
    void UseContent(ContentSystem* system) { content = system; }

    // The sprite of `name`, or null. A name that is found nowhere is logged once
    // ("[RENDER] missing sprite: NAME") and looked for again on the next call, since its bundle
    // may arrive later.
    std::shared_ptr<const Sprite> Find(const std::string& name);
    // The names asked for and not found so far.
    const std::set<std::string>& MissingNames() const { return missing; }

private:
    std::shared_ptr<const Sprite> FromFolders(const std::string& name);
    std::shared_ptr<const Sprite> FromContent(const std::string& name);

    std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> sprites;
    std::vector<std::filesystem::path> folders;
    ContentSystem* content = nullptr;
    std::set<std::string> missing;
    ImageLimits limits{kMaxSide, kMaxSide, static_cast<long long>(kMaxSide) * kMaxSide, 64LL * 1024 * 1024};
};

}  // namespace eng
