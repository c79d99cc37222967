#pragma once
// One row of a place list: picture, name, distance, a heart, and an info button that unfolds the
// description with the website and navigation buttons under it.
//
// The description box (infoTextMaskTransform) animates its height; the row's own layout follows
// it, so the rows below move with it. The website and navigation buttons unfold only when the
// place has such a link (POILinks), and open only that link.

#include <string>

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace eng {
class Button;
class LocalizeStringEvent;
class RectTransform;
class Text;
class UIImage;
}  // namespace eng
class POIManager;
class UI_CloudImage;
class UI_InfoButtonRotateAnim;

class UI_POIListElement : public eng::Behaviour {
public:
    static constexpr int kPictureWidth = 70;
    static constexpr int kPictureHeight = 120;
    static constexpr double kFoldSeconds = 0.3;
    static constexpr double kButtonSeconds = 0.15;
    static constexpr float kDescriptionMargin = 20;

    eng::Event<const PlaceOfInterest&> OnFavoriteButtonPressed;
    eng::Ref<eng::LocalizeStringEvent> titleText;
    eng::Ref<eng::Text> distanceText;
    eng::Ref<UI_CloudImage> cloudImage;
    eng::Ref<eng::Button> infoButton;
    eng::Ref<eng::Button> favoriteButton;
    eng::Ref<eng::Button> websiteButton;
    eng::Ref<eng::Button> navigateButton;
    eng::Ref<eng::UIImage> favoriteHeartIcon;
    eng::Ref<eng::Text> infoText;
    eng::Ref<eng::LocalizeStringEvent> infoTextStringEvent;
    eng::Ref<UI_InfoButtonRotateAnim> infoButtonRotateAnim;
    eng::Ref<eng::RectTransform> infoTextMaskTransform;
    eng::Ref<eng::RectTransform> infoTextTransform;
    eng::Ref<::POIManager> poiManager;  // set by the list that made the row
    PlaceOfInterest POI;

    void Set(const PlaceOfInterest& poi, bool isFavorite);
    void SetFavoriteVisibility(bool isFavorite);
    void OnInfoPressed();
    void OnFavoritePressed();
    void OnWebsitePressed();
    void OnNavigatePressed();
    void OnInfoStringUpdate(const std::string& text);

    bool InfoOpened() const { return infoOpened; }

    // The height a block of `text` takes at `fontSize` in a box `width` wide: the lines the
    // renderer would wrap it into, at its line height (an estimate from the glyphs' average width).
    static float PreferredTextHeight(const std::string& text, int fontSize, float width);

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    void ConnectOnce();
    void FoldButton(const eng::Ref<eng::Button>& button, bool open, double seconds);
    void FoldDescription(float height, double seconds);

    bool infoOpened = false;
    bool connected = false;
    float shownMaskHeight = -1;
};
