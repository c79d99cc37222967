#pragma once
// Shows a picture stored with the database records, served by the database server's image
// endpoint and scaled on request; keeps a disk cache of every picture it has downloaded and shows
// loading and error markers.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIImage.h"

class UI_CloudImage : public eng::Behaviour {
public:
    eng::Ref<eng::UIImage> image;
    eng::Ref<eng::SceneObject> loadingSprite;
    eng::Ref<eng::SceneObject> errorSprite;
    std::string defaultImageID;

    void VisitFields(eng::FieldVisitor& v) override;

    // Shows the picture `imageID`; a width or height of 0 or less leaves that dimension out.
    void Set(const std::string& imageID, int width, int height);
    const std::string& URL() const { return url; }
    void SetURL(const std::string& value);

private:
    std::string url;
};
