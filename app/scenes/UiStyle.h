#pragma once
// The look of the screens: a calm, legible style for a city-history museum. Warm paper and deep
// ink for what the visitor reads, dark glass panels with light text over the camera view, one
// muted brass accent for what can be pressed, a serif for titles and a sans-serif for the rest.
// The palette, the type scale and the helpers that the scene data styles its objects with, and
// the shapes the screen renderer draws for the UI's own sprites.

#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/LayoutGroup.h"

namespace eng {
class Button;
class RectTransform;
class SceneObject;
class SpriteLibrary;
class Text;
class UIImage;
}  // namespace eng

namespace UiStyle {

// Palette.
inline constexpr eng::Color kBackdrop{0.93f, 0.90f, 0.84f, 1.0f};   // the intro's and the map's ground: parchment
inline constexpr eng::Color kPanel{0.11f, 0.12f, 0.14f, 0.86f};      // dark glass over the camera view
inline constexpr eng::Color kPaper{0.96f, 0.93f, 0.86f, 1.0f};       // the document's paper
inline constexpr eng::Color kInk{0.17f, 0.15f, 0.13f, 1.0f};         // text on paper
inline constexpr eng::Color kInkSoft{0.36f, 0.32f, 0.28f, 1.0f};     // secondary text on paper
inline constexpr eng::Color kLight{0.97f, 0.96f, 0.93f, 1.0f};       // text on glass and on the accent
inline constexpr eng::Color kAccent{0.62f, 0.42f, 0.20f, 1.0f};      // brass: buttons, the slider's fill
inline constexpr eng::Color kAccentSoft{0.84f, 0.74f, 0.58f, 1.0f};  // a switch's track when off, dividers
inline constexpr eng::Color kQuiet{0.42f, 0.44f, 0.40f, 0.90f};      // secondary buttons on glass

// Type scale, in pixels at a 1080-pixel-wide screen.
inline constexpr int kTitleSize = 72;
inline constexpr int kHeadingSize = 56;
inline constexpr int kBodySize = 42;
inline constexpr int kButtonSize = 44;
inline constexpr int kCaptionSize = 34;

// Families of the renderer's pinned fonts.
inline constexpr const char* kTitleFont = "DejaVu Serif";
inline constexpr const char* kBodyFont = "DejaVu Sans";

// The UI's own sprites, drawn as shapes at any size.
inline const std::string kPanelSprite = "ui_panel";    // a rounded panel
inline const std::string kButtonSprite = "ui_button";  // a pill
inline const std::string kRoundSprite = "ui_round";    // a circle: knobs, round buttons
inline const std::string kReticleSprite = "reticle_frame";
inline const std::string kPaperSprite = "background_old_paper_texture";  // the paper until the content's arrives
inline const std::string kCzechFlagSprite = "flag_cs";
inline const std::string kBritishFlagSprite = "flag_en";
inline const std::string kPlainFlagSprite = "flag_unknown";  // a language without a flag

// Registers the shapes above with the renderer's sprites.
void RegisterSprites(eng::SpriteLibrary& sprites);

// Places `object` between the anchors of its parent with no offsets.
eng::RectTransform& Place(eng::SceneObject& object, eng::Vector2 anchorMin, eng::Vector2 anchorMax);
// Size, colour and alignment of a text, in the body font.
eng::Text& Style(eng::Text& text, int fontSize, eng::Color color, eng::TextAnchor alignment);
// A title: the serif, bold.
eng::Text& Title(eng::Text& text, int fontSize, eng::Color color, eng::TextAnchor alignment);
// The title of an intro page: the serif in the upper half of the page, on the parchment.
eng::Text& IntroTitle(eng::Text& title);
// A rounded panel of `color` behind the object.
eng::UIImage& Panel(eng::UIImage& image, eng::Color color);
// A button's look: a pill of `background` with its label in the button type.
void ButtonLook(eng::Button& button, eng::Color background);

}  // namespace UiStyle
