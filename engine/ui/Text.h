#pragma once
// A graphic showing a line or block of text (the glyphs are the renderer's business): wrapped at
// the rectangle's width, aligned inside it by `alignment`, `fontSize` in screen pixels. `font`
// names a font family the renderer knows (empty: its default family); `lineSpacing` multiplies
// the font's own line height; `underline` draws a single line under the glyphs.

#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"

namespace eng {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

template <>
struct EnumNames<FontStyle> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names = {
            {"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"BoldAndItalic", 3}};
        return names;
    }
};

class Text final : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    std::string font;
    FontStyle fontStyle = FontStyle::Normal;
    bool underline = false;
    float lineSpacing = 1;

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace eng
