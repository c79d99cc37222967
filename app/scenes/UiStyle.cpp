/*
 * Registers the UI's shapes and flag pictures under sprite names, and writes layout, type and
 * colour values into components that callers already own. Registration and styling meet only in
 * those names: Panel and ButtonLook store a name and a tint, not a picture. The text helpers are
 * layered, Title over Style and IntroTitle over Place and Title, with the more specific values
 * assigned after the general call. Style, Title, IntroTitle and Panel hand back their argument, so
 * a caller can go on adjusting it.
 */
#include "app/scenes/UiStyle.h"

#include <memory>

#include "app/scenes/FlagPictures.h"

#include "engine/core/SceneObject.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"

namespace UiStyle {

void RegisterSprites(eng::SpriteLibrary& sprites) {
    using Kind = eng::SpriteShape::Kind;
    sprites.AddShape(kPanelSprite, {Kind::RoundedRect, 36, 0});
    sprites.AddShape(kButtonSprite, {Kind::RoundedRect, 1000, 0});
    sprites.AddShape(kRoundSprite, {Kind::Ellipse, 0, 0});
    sprites.AddShape(kReticleSprite, {Kind::CornerBrackets, 24, 6});
    sprites.AddShape(kPaperSprite, {Kind::RoundedRect, 28, 0});
    // The language list's flags, at twice their size on the screen.
    sprites.Add(kCzechFlagSprite, std::make_shared<eng::Image>(FlagPictures::Czech(300, 200)));
    // This flag is 2:1 while the other two are 3:2, so at half size it covers 150 by 75, not 150
    // by 100.
    sprites.Add(kBritishFlagSprite, std::make_shared<eng::Image>(FlagPictures::British(300, 150)));
    sprites.Add(kPlainFlagSprite, std::make_shared<eng::Image>(FlagPictures::Plain(300, 200)));
}

eng::RectTransform& Place(eng::SceneObject& object, eng::Vector2 anchorMin, eng::Vector2 anchorMax) {
    // The object must already have a RectTransform.
    auto& rect = *object.GetComponent<eng::RectTransform>();
    rect.anchorMin = anchorMin;
    rect.anchorMax = anchorMax;
    // With no extra size the rect spans exactly its anchors: 0.08 to 0.92 gives 84% of the
    // parent's width.
    rect.sizeDelta = {0, 0};
    return rect;
}

eng::Text& Style(eng::Text& text, int fontSize, eng::Color color, eng::TextAnchor alignment) {
    text.fontSize = fontSize;
    text.color = color;
    text.alignment = alignment;
    text.font = kBodyFont;
    text.fontStyle = eng::FontStyle::Normal;
    return text;
}

eng::Text& Title(eng::Text& text, int fontSize, eng::Color color, eng::TextAnchor alignment) {
    // Style has to run first, because it sets the body font and the normal style that the next two
    // lines replace.
    Style(text, fontSize, color, alignment);
    text.font = kTitleFont;
    text.fontStyle = eng::FontStyle::Bold;
    return text;
}

eng::Text& IntroTitle(eng::Text& title) {
    Place(title.GetSceneObject(), {0.08f, 0.52f}, {0.92f, 0.8f});
    Title(title, kTitleSize, kInk, eng::TextAnchor::MiddleCenter);
    title.lineSpacing = 1.1f;
    return title;
}

eng::UIImage& Panel(eng::UIImage& image, eng::Color color) {
    image.sprite = kPanelSprite;
    image.color = color;
    return image;
}

void ButtonLook(eng::Button& button, eng::Color background) {
    auto& object = button.GetSceneObject();
    // The image and the label are each optional; a button without one still gets the other styled.
    if (auto* image = object.GetComponent<eng::UIImage>()) {
        image->sprite = kButtonSprite;
        image->color = background;
    }
    // Style resets the font style to Normal, so bold is set on the reference it returns.
    if (auto* label = object.GetComponentInChildren<eng::Text>(true))
        Style(*label, kButtonSize, kLight, eng::TextAnchor::MiddleCenter).fontStyle = eng::FontStyle::Bold;
}

}  // namespace UiStyle
