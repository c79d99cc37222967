/*
 * Shows one place in a reusable row and folds its description and link buttons in and out. Set
 * fills the row and always leaves it closed; the info button flips infoOpened, which decides
 * whether an arriving description text is displayed or dropped. The text that arrives gives the
 * height of the box, a tween moves the box there, and Update passes each change of height on to
 * the parent's layout.
 */
#include "app/map/UI_POIListElement.h"

#include <algorithm>
#include <cmath>

#include "app/content/UI_CloudImage.h"
#include "app/map/POIListOrder.h"
#include "app/map/POILinks.h"
#include "app/map/POIManager.h"
#include "app/map/UI_InfoButtonRotateAnim.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"

namespace {

constexpr float kListElementHeartOn = 1.0f;
constexpr float kListElementHeartOff = 0.2f;

}  // namespace

void UI_POIListElement::VisitFields(eng::FieldVisitor& v) {
    v.Field(titleText, "titleText");
    v.Field(distanceText, "distanceText");
    v.Field(cloudImage, "cloudImage");
    v.Field(infoButton, "infoButton");
    v.Field(favoriteButton, "favoriteButton");
    v.Field(websiteButton, "websiteButton");
    v.Field(navigateButton, "navigateButton");
    v.Field(favoriteHeartIcon, "favoriteHeartIcon");
    v.Field(infoText, "infoText");
    v.Field(infoTextStringEvent, "infoTextStringEvent");
    v.Field(infoButtonRotateAnim, "infoButtonRotateAnim");
    v.Field(infoTextMaskTransform, "infoTextMaskTransform");
    v.Field(infoTextTransform, "infoTextTransform");
    v.Field(poiManager, "poiManager");
    eng::Behaviour::VisitFields(v);
}

// A row made at run time gets its parts after it was added: the buttons are connected at its
// start, or at its first Set when that comes sooner.
void UI_POIListElement::Start() { ConnectOnce(); }

// The flag is set even if some parts are empty, and those stay unconnected, so the references must
// be filled in before the first Set or Start. A second pass would make one tap run its handler
// twice.
void UI_POIListElement::ConnectOnce() {
    if (connected) return;
    connected = true;
    const std::pair<eng::Ref<eng::Button>*, void (UI_POIListElement::*)()> handlers[] = {
        {&infoButton, &UI_POIListElement::OnInfoPressed},
        {&favoriteButton, &UI_POIListElement::OnFavoritePressed},
        {&websiteButton, &UI_POIListElement::OnWebsitePressed},
        {&navigateButton, &UI_POIListElement::OnNavigatePressed},
    };
    // The member pointer is copied into the lambda, since the local table is gone by the time of a
    // click.
    for (const auto& [button, handler] : handlers)
        if (auto* b = button->Get()) b->onClick.Add(*this, [this, handler = handler] { (this->*handler)(); });
    if (auto* description = infoTextStringEvent.Get())
        description->OnUpdateString.Add(*this, [this](const std::string& text) { OnInfoStringUpdate(text); });
}

void UI_POIListElement::Set(const PlaceOfInterest& poi, bool isFavorite) {
    ConnectOnce();
    POI = poi;
    if (auto* title = titleText.Get())
        if (!(title->StringReference == POI.Name)) title->SetStringReference(POI.Name);
    if (auto* distance = distanceText.Get()) distance->text = POIListOrder::DistanceText(POI.Distance);
    // Cleared before the new description is requested, so a text that arrives during or after that
    // request is dropped by OnInfoStringUpdate and the reused row stays closed.
    infoOpened = false;
    if (auto* description = infoTextStringEvent.Get()) description->SetStringReference(POI.Description);
    if (auto* text = infoText.Get()) text->text.clear();
    if (auto* rotator = infoButtonRotateAnim.Get()) rotator->CloseAnim();
    FoldDescription(0, kFoldSeconds);
    // Zero seconds sets the scale at once, so a reused row does not show the previous place's
    // buttons shrinking.
    FoldButton(websiteButton, false, 0);
    FoldButton(navigateButton, false, 0);
    SetFavoriteVisibility(isFavorite);
    if (auto* picture = cloudImage.Get()) picture->Set(POI.ImageID, kPictureWidth, kPictureHeight);
}

void UI_POIListElement::SetFavoriteVisibility(bool isFavorite) {
    if (auto* heart = favoriteHeartIcon.Get())
        heart->color = eng::Color(1, 1, 1, isFavorite ? kListElementHeartOn : kListElementHeartOff);
}

void UI_POIListElement::FoldButton(const eng::Ref<eng::Button>& button, bool open, double seconds) {
    auto* b = button.Get();
    if (!b) return;
    auto& object = b->GetSceneObject();
    // A tween still running from an earlier press would go on writing the scale and compete with
    // the new target.
    eng::Tweens::Kill(object);
    const eng::Vector3 scale(1, open ? 1.0f : 0.0f, 1);
    if (seconds <= 0)
        object.GetTransform().localScale = scale;
    else
        eng::UiTweens::ScaleTo(object, scale, seconds);
    // A folded button takes no taps.
    b->interactable = open;
}

// Changes the height alone and keeps the box's current width. The running tween is stopped first,
// so quick presses turn the box around from wherever it is.
void UI_POIListElement::FoldDescription(float height, double seconds) {
    auto* mask = infoTextMaskTransform.Get();
    if (!mask) return;
    eng::Tweens::Kill(*mask);
    eng::UiTweens::SizeTo(*mask, {mask->sizeDelta.x, height}, seconds);
}

void UI_POIListElement::OnInfoPressed() {
    if (infoOpened) {
        infoOpened = false;
        if (auto* text = infoText.Get()) text->text.clear();
        if (auto* rotator = infoButtonRotateAnim.Get()) rotator->CloseAnim();
        FoldDescription(0, kFoldSeconds);
        FoldButton(websiteButton, false, kButtonSeconds);
        FoldButton(navigateButton, false, kButtonSeconds);
        return;
    }
    infoOpened = true;
    if (auto* rotator = infoButtonRotateAnim.Get()) rotator->OpenAnim();
    // A place without the link passes false here, so its button stays at zero height and takes no
    // taps even in an open row.
    FoldButton(websiteButton, POILinks::Website(POI).has_value(), kButtonSeconds);
    FoldButton(navigateButton, POILinks::Navigation(POI).has_value(), kButtonSeconds);
    // The text's arrival sizes the box (OnInfoStringUpdate).
    if (auto* description = infoTextStringEvent.Get()) {
        description->RefreshString();
        // A text that is already present is applied directly, without relying on the refresh to
        // announce it. If both happen, the second call just sets the same text and target height
        // again.
        if (description->HasString()) OnInfoStringUpdate(description->CurrentString());
    }
}

void UI_POIListElement::OnInfoStringUpdate(const std::string& value) {
    auto* text = infoText.Get();
    // Localized text can arrive after the row was closed or given another place; it must not fill
    // or unfold a closed box.
    if (!infoOpened) {
        if (text) text->text.clear();
        return;
    }
    if (!text) return;
    text->text = value;
    // The text's own width is preferred, then the mask's. With neither, the width is 0 and the
    // estimate falls back to one character per line.
    const float width = infoTextTransform ? infoTextTransform->Size().x
                                          : (infoTextMaskTransform ? infoTextMaskTransform->Size().x : 0);
    FoldDescription(PreferredTextHeight(value, text->fontSize, width) + kDescriptionMargin, kFoldSeconds);
}

void UI_POIListElement::OnFavoritePressed() {
    OnFavoriteButtonPressed.Invoke(POI);
    // The listeners run first, so the manager has already toggled the favourite when its state is
    // read for the heart.
    if (auto* manager = poiManager.Get()) SetFavoriteVisibility(manager->IsPOIFavorite(POI));
}

void UI_POIListElement::OnWebsitePressed() { POILinks::OpenWebsite(POI); }

void UI_POIListElement::OnNavigatePressed() { POILinks::OpenNavigation(POI); }

void UI_POIListElement::Update() {
    // The list places the rows by their heights: follow the description box while it moves.
    auto* mask = infoTextMaskTransform.Get();
    // The last height seen starts at -1, which no normal box height equals, so the first Update
    // also marks the layout. After that, frames without movement cost only this comparison.
    if (!mask || mask->sizeDelta.y == shownMaskHeight) return;
    shownMaskHeight = mask->sizeDelta.y;
    auto* parent = GetSceneObject().Parent();
    if (auto* list = parent ? parent->GetComponent<eng::RectTransform>() : nullptr)
        eng::LayoutRebuilder::MarkLayoutForRebuild(*list);
}

// For font size 20 and width 300, a line holds floor(300 / 10) = 30 characters; 65 characters take
// ceil(65 / 30) = 3 lines, giving 3 * 1.2 * 20 = 72. The caller adds the margin of 20, so the box
// opens to 92. Wrapping at word boundaries is not considered.
float UI_POIListElement::PreferredTextHeight(const std::string& text, int fontSize, float width) {
    if (text.empty() || fontSize <= 0) return 0;
    // Average glyph width about half the font size, lines 1.2 font sizes apart.
    const float perLine = std::max(1.0f, std::floor(width / (0.5f * static_cast<float>(fontSize))));
    std::size_t lines = 0, run = 0;
    // An empty line still counts as one, so a blank line between paragraphs keeps its height.
    auto endLine = [&] { lines += static_cast<std::size_t>(std::max(1.0f, std::ceil(static_cast<float>(run) / perLine))); };
    for (unsigned char c : text) {
        if (c == '\n') {
            endLine();
            run = 0;
        } else if ((c & 0xC0) != 0x80) {
            // UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte letter such as é
            // counts once.
            ++run;
        }
    }
    // The last line has no newline after it and is counted here.
    endLine();
    return static_cast<float>(lines) * 1.2f * static_cast<float>(fontSize);
}
