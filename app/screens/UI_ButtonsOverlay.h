#pragma once
// The tab bar of the map mode: five buttons (home, favourites, map, list, settings) and the pages
// they show. A tab resets the bar (every button interactable, every page fading out), marks its
// own button as the active tab by making it non-interactable, shows its page (the map tab has
// none: the map itself is the view) and names the view on the explanation line. The list and
// favourites tabs order their lists by distance before they show them.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
namespace eng {
class Button;
}
class UI_ExplanationText;
class UI_POIListPanel;
class UI_POIVisualizer;

class UI_ButtonsOverlay : public eng::Behaviour {
public:
    eng::Ref<eng::Button> homeButton;
    eng::Ref<eng::Button> favoritesButton;
    eng::Ref<eng::Button> mapButton;
    eng::Ref<eng::Button> listButton;
    eng::Ref<eng::Button> settingsButton;
    eng::Ref<Kit::UI::Page> homePage;
    eng::Ref<Kit::UI::Page> favoritesPage;
    eng::Ref<Kit::UI::Page> listPage;
    eng::Ref<Kit::UI::Page> settingsPage;
    eng::Ref<Kit::UI::Page> detailsPage;
    eng::Ref<::UI_ExplanationText> explanationText;
    eng::Ref<UI_POIListPanel> POIList;
    eng::Ref<UI_POIListPanel> POIFavoriteList;
    eng::Ref<UI_POIVisualizer> POIVisualizer;  // its filters apply again when the pages close

    void OnHomePressed();
    void OnFavoritesPressed();
    void OnMapPressed();
    void OnListPressed();
    void OnSettingsPressed();
    void Reset();
    void ResetButtons();
    void ResetPages();

    void VisitFields(eng::FieldVisitor& v) override;

private:
    using ExplanationSetter = void (UI_ExplanationText::*)();
    // Reset, mark `button` as the active tab, order `list` (if any), show `page` (if any), name
    // the view.
    void OpenTab(eng::Ref<eng::Button>& button, eng::Ref<Kit::UI::Page>* page, ExplanationSetter explanation,
                 const eng::Ref<UI_POIListPanel>* list = nullptr);
};
