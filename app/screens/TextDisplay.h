#pragma once
// A plain text element of the screens (a label whose text the code sets). Drawing is the
// renderer's business; the screens keep the text as state.

#include <string>

#include "engine/ui/Graphic.h"

class TextDisplay : public eng::Graphic {
public:
    std::string text;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& Text() const { return text; }

    void VisitFields(eng::FieldVisitor& v) override;
};
