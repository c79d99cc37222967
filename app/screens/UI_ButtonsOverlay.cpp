/*
 * Changes tabs through one routine, OpenTab; the five press handlers differ only in the button,
 * page, list and explanation setter they pass. No active tab is stored: each change starts from a
 * full Reset and then applies the new tab on top.
 */
#include "app/screens/UI_ButtonsOverlay.h"

#include "app/kit/ui/Page.h"
#include "app/map/UI_POIListPanel.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/screens/UI_ExplanationText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/ui/Button.h"

void UI_ButtonsOverlay::VisitFields(eng::FieldVisitor& v) {
    v.Field(homeButton, "homeButton");
    v.Field(favoritesButton, "favoritesButton");
    v.Field(mapButton, "mapButton");
    v.Field(listButton, "listButton");
    v.Field(settingsButton, "settingsButton");
    v.Field(homePage, "homePage");
    v.Field(favoritesPage, "favoritesPage");
    v.Field(listPage, "listPage");
    v.Field(settingsPage, "settingsPage");
    v.Field(detailsPage, "detailsPage");
    v.Field(explanationText, "explanationText");
    v.Field(POIList, "POIList");
    v.Field(POIFavoriteList, "POIFavoriteList");
    v.Field(POIVisualizer, "POIVisualizer");
    eng::Behaviour::VisitFields(v);
}

void UI_ButtonsOverlay::ResetButtons() {
    for (auto* button : {&homeButton, &favoritesButton, &mapButton, &listButton, &settingsButton})
        if (auto* b = button->Get()) b->interactable = true;
}

void UI_ButtonsOverlay::ResetPages() {
    for (auto* page : {&homePage, &favoritesPage, &listPage, &settingsPage, &detailsPage})
        if (auto* p = page->Get()) p->Hide();
    // Runs on every tab change, the map tab included, once the pages have been told to hide.
    if (auto* markers = POIVisualizer.Get()) markers->UpdatePOIFilters();
}

void UI_ButtonsOverlay::Reset() {
    ResetButtons();
    ResetPages();
}

void UI_ButtonsOverlay::OpenTab(eng::Ref<eng::Button>& button, eng::Ref<Kit::UI::Page>* page,
                                ExplanationSetter explanation, const eng::Ref<UI_POIListPanel>* list) {
    // Reset has to come first; run later, it would enable this tab's button again and hide the
    // page just shown.
    Reset();
    if (auto* b = button.Get()) b->interactable = false;
    // Sorted before the page is shown, so the list does not appear in its old order; tabs without
    // a list leave this pointer null.
    if (list)
        if (auto* panel = list->Get()) panel->OrderElementsByDistance();
    if (page)
        if (auto* p = page->Get()) p->Show();
    // `explanation` is a pointer to a member function, so each tab picks its text without a switch
    // here.
    if (auto* line = explanationText.Get()) (line->*explanation)();
}

void UI_ButtonsOverlay::OnHomePressed() { OpenTab(homeButton, &homePage, &UI_ExplanationText::SetAboutMuseum); }

void UI_ButtonsOverlay::OnFavoritesPressed() {
    OpenTab(favoritesButton, &favoritesPage, &UI_ExplanationText::SetPOIFavoriteList, &POIFavoriteList);
}

void UI_ButtonsOverlay::OnMapPressed() { OpenTab(mapButton, nullptr, &UI_ExplanationText::SetMap); }

void UI_ButtonsOverlay::OnListPressed() {
    OpenTab(listButton, &listPage, &UI_ExplanationText::SetPOIListView, &POIList);
}

void UI_ButtonsOverlay::OnSettingsPressed() {
    OpenTab(settingsButton, &settingsPage, &UI_ExplanationText::SetProfileSettings);
}
