#pragma once
// A graphic showing a line or block of text (the glyphs are the renderer's business).

#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"

namespace eng {

class Text final : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace eng
