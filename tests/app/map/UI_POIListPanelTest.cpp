// The map mode's list, search and details screens as the app builds them, on the real place
// manager fed by the museum server: the favourites list and its hearts, the category filter
// button, the pooled rows, a row's distance and its unfolding description, the details panel's
// link buttons across places, and the search bar focusing a marker despite a typing error.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/ui/Page.h"
#include "app/map/POIListOrder.h"
#include "app/map/UI_POICategoryButton.h"
#include "app/map/UI_POICategoryListElement.h"
#include "app/map/UI_POIDetailsPanel.h"
#include "app/map/UI_POIListElement.h"
#include "app/map/UI_POIListPanel.h"
#include "app/map/UI_POISearchBar.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "app/scenes/MapScreensScenePart.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "app/startup/InitManager.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/ScriptedLocationProvider.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/native/NativeServices.h"
#include "engine/native/UrlOpener.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIImage.h"
#include "tests/app/map/MapPlacesFixture.h"

namespace {

// 0.01 degrees north of the town hall: 1.1 km from it, 1.0 km from St James, 0.7 km from the tower.
constexpr eng::LatLon kListVisitor{49.62942, 15.55831};

// Both the served table and the expected row text are built from this constant, so the two cannot
// drift apart.
const char* const kListTownHallText = "The town hall on the square, rebuilt after the fire of 1832.";

// Wraps ready-made entries in the envelope of a string table. The entries are pasted in as they
// are, so the caller supplies valid JSON objects separated by commas. The collection is fixed,
// which is why the "UI Text" table in SetUp is written out in full.
std::string ListPanelTable(const std::string& code, const std::string& entries) {
    return R"({"format":1,"collection":"CloudLocalization","locale":")" + code + R"(","entries":[)" + entries + "]}";
}

// Holds a "UI" scene that stays loaded for the whole test and a "Map" scene that can be unloaded
// and opened again. The pointers to panels therefore outlive a map, while anything that belongs to
// the map is looked up again by OpenMap.
class UI_POIListPanelTest : public map_test::MapPlacesFixture {
protected:
    // The order matters: texts, location and link opener are in place before the screens are
    // built, and the screens with their scene notices before the map loads, because OpenMap waits
    // for the layer that BuildScreens finds.
    void SetUp() override {
        MapPlacesFixture::SetUp();
        // An ASSERT in the base SetUp leaves that function alone, so the failure has to be asked
        // for here before going on.
        if (HasFatalFailure() || !suite.Check()) return;
        // The place and category names and a description, and the buttons' texts.
        tables->Set("localization.json", R"({"format":1,"locales":[{"code":"cs","name":"Čeština"}],
            "startupLocale":"cs","stringTables":[{"collection":"CloudLocalization","file":"cloud"},
            {"collection":"UI Text","file":"ui"}]})");
        // The raw string is closed and reopened around the shared description. The std::string in
        // front is needed because two character literals joined to a pointer cannot be added with
        // +. By name the places sort as Hvězdárna, Kostel, Radnice, Studánka, Žižkova věž, which
        // the order tests rely on.
        tables->Set("cloud.cs.json", ListPanelTable("cs", std::string(R"({"key":"poi_town_hall_name","value":"Radnice"},
            {"key":"poi_town_hall_text","value":")") + kListTownHallText + R"("},
            {"key":"poi_st_james_name","value":"Kostel svatého Jakuba"},
            {"key":"poi_tower_name","value":"Žižkova věž"},
            {"key":"poi_nowhere_name","value":"Studánka"},
            {"key":"poi_nowhere_text","value":"Pramen pod lesem."},
            {"key":"poi_absurd_name","value":"Hvězdárna"},
            {"key":"cat_history_name","value":"Historie"},
            {"key":"cat_sacral_name","value":"Sakrální stavby"},
            {"key":"cat_museums_name","value":"Muzea"},
            {"key":"cat_nature_name","value":"Příroda"},
            {"key":"cat_views_name","value":"Výhledy"})"));
        tables->Set("ui.cs.json", R"({"format":1,"collection":"UI Text","locale":"cs","entries":[
            {"key":"Map_Filter","value":"Filtr"}]})");
        ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(tables));

        auto provider = std::make_unique<eng::ScriptedLocationProvider>();
        provider->SetLocation(kListVisitor);
        eng::GeoServices::Get().SetLocation(std::move(provider));
        auto opener = std::make_unique<eng::LoggingUrlOpener>();
        // The raw pointer is taken before the move. The services own the opener from the next line
        // on, and the tests read the opened links through this pointer.
        urls = opener.get();
        engine->System<eng::NativeServices>().SetUrls(std::move(opener));

        BuildScreens();
        OpenMap();
        if (HasFatalFailure()) return;
        // The order by distance: the three with a position, nearest first, then the two without
        // one in the order the database gave them.
        byDistance = {"tower", "st_james", "town_hall"};
        // Read here, before a list has been opened, because ordering a list by distance or name
        // reorders the manager's own POIs and the database order would be lost.
        for (const auto& poi : places->POIs)
            if (poi.ID == "nowhere" || poi.ID == "absurd") unplaced.push_back(poi.ID);
        byDistance.insert(byDistance.end(), unplaced.begin(), unplaced.end());
    }

    // Loads the map scene and waits for its places, the layer's markers and the end of the
    // start-up flights, so that taps meet a still map.
    void OpenMap() {
        // Runs from SetUp and again in the test that reopens the map. It uses ASSERT, so a caller
        // has to check HasFatalFailure before it touches the places.
        BuildAndLoad();
        if (HasFatalFailure()) return;
        ASSERT_EQ(places->POIs.size(), static_cast<std::size_t>(map_test::kPlacesListed));
        ASSERT_TRUE(RunUntil([&] { return visualizer->AllPOIs().size() == places->POIs.size(); }));
        // IsFlying is also false before a flight has begun, so a fixed stretch of time comes first
        // and the condition after it waits out whatever is left. It also waits for the search
        // terms, without which a search finds nothing.
        RunFor(4);
        ASSERT_TRUE(RunUntil([&] { return !places->IsFlying() && places->GetFuzzySearchTermsCount() > 0; }));
    }

    // The "UI" scene as the app has it: the start-up manager's scene notices and the map page.
    void BuildScreens() {
        // The scene is defined empty and filled by hand after loading, so that the pointers to its
        // parts can be kept.
        engine->Scenes().Define("UI", [](eng::SceneBuilder&) {});
        ui = &engine->Scenes().LoadScene("UI");
        auto& services = ui->CreateRoot("Services");
        auto& init = services.Add<InitManager>();
        init.SetEnabled(false);  // only its scene notices are wanted
        auto& scenes = engine->Scenes();
        // The handlers are subscribed with init as their owner, yet reach the manager through its
        // Instance and do nothing when there is none.
        scenes.sceneLoaded.Add(init, [](eng::Scene& scene) {
            if (auto* m = InitManager::Instance.Get()) m->OnSceneLoaded(scene);
        });
        scenes.sceneUnloaded.Add(init, [](eng::Scene& scene) {
            if (auto* m = InitManager::Instance.Get()) m->OnSceneUnloaded(scene);
        });
        auto& canvasObject = ui->CreateRoot("Canvas");
        canvasObject.Add<eng::RectTransform>();
        canvasObject.Add<eng::Canvas>();
        auto& page = SceneKit::AddPage(canvasObject, "MapPage", true);
        // The one returned object leads to both lists and the details page. The search bar is
        // found by its path, and the marker layer through the search bar.
        bar = &AppScenes::BuildMapScreens(page);
        list = bar->POIList.Get();
        favourites = bar->POIFavoriteList.Get();
        details = bar->detailsPage->GetSceneObject().GetComponent<UI_POIDetailsPanel>();
        search = eng::PointerInput::FindByPath(*engine, "Canvas/MapPage/SearchBar")->GetComponent<UI_POISearchBar>();
        visualizer = search->poiVisualizer.Get();
        ASSERT_TRUE(list && favourites && details && search && visualizer);
    }

    // Goes through the pointer input instead of calling the click handler, and shows the input's
    // own reason when the tap does not land.
    void Tap(const eng::SceneObject& object) {
        std::string error;
        ASSERT_TRUE(eng::PointerInput::Get().Tap(object, &error)) << error;
        RunFor(0.5);  // the click, and the folds and fades it starts
    }
    // A null reference fails the test here, before it would be followed.
    void Tap(const eng::Ref<eng::Button>& button) {
        ASSERT_TRUE(button);
        Tap(button->GetSceneObject());
    }
    // The same button opens the grid, closes it or clears a chosen category, depending on the
    // panel's state when it is tapped.
    void TapFilter(UI_POIListPanel& panel) { Tap(*panel.GetSceneObject().FindChild("Filter")); }

    // The ids of the rows a panel shows, top to bottom.
    static std::vector<std::string> Shown(const UI_POIListPanel& panel) {
        std::vector<std::string> ids;
        // The pool keeps rows that are not in use, merely switched off, so the active ones have to
        // be picked out. The pool's order is the order on the screen.
        for (const auto& row : panel.ElementsPool())
            if (row && row->GetSceneObject().ActiveSelf()) ids.push_back(row->POI.ID);
        return ids;
    }
    // The names of the categories the grid shows, row by row.
    static std::vector<std::string> ShownCategories(const UI_POIListPanel& panel) {
        // The strings are category IDs such as "history", not the localized names.
        std::vector<std::string> ids;
        for (const auto& row : panel.CategoryElementsPool()) {
            if (!row || !row->GetSceneObject().ActiveSelf()) continue;
            // A visible row can hold an unused slot, so each button is checked as well as its row.
            for (const auto& button : row->CategoryButtons)
                if (button && button->GetSceneObject().ActiveInHierarchy()) ids.push_back(button->Category().ID);
        }
        return ids;
    }
    // Looks among the visible rows only and gives null when the place has none. Look the row up
    // again after a new order or filter, since a pooled row may by then show another place.
    static UI_POIListElement* Row(const UI_POIListPanel& panel, const std::string& id) {
        for (const auto& row : panel.ElementsPool())
            if (row && row->GetSceneObject().ActiveSelf() && row->POI.ID == id) return row.Get();
        return nullptr;
    }
    // The heart is told by its opacity: the tests expect 1.0 for a favourite and 0.2 for any other
    // place.
    static float HeartAlpha(const UI_POIListElement& row) { return row.favoriteHeartIcon->color.a; }
    // Counts whole lines equal to the text, each comparison adding 0 or 1. A line that merely
    // contains the text does not count.
    int LogCount(const std::string& text) const {
        int n = 0;
        for (const auto& line : log->Texts()) n += line == text;
        return n;
    }

    // None of these pointers owns its object: the opener belongs to the native services, the rest
    // to the "UI" scene.
    eng::LoggingUrlOpener* urls = nullptr;
    eng::Scene* ui = nullptr;
    UI_ButtonsOverlay* bar = nullptr;
    UI_POIListPanel* list = nullptr;
    UI_POIListPanel* favourites = nullptr;
    UI_POIDetailsPanel* details = nullptr;
    UI_POISearchBar* search = nullptr;
    UI_POIVisualizer* visualizer = nullptr;
    // The second vector is also the tail of the first, so a filter that leaves the places without
    // a position can be compared with it directly.
    std::vector<std::string> byDistance, unplaced;
};

TEST_F(UI_POIListPanelTest, TheListTabOrdersByDistanceAndEachRowShowsItsDistance) {
    bar->OnListPressed();
    RunFor(1);
    EXPECT_EQ(Shown(*list), byDistance);
    // St James at 49.6201,15.5569 is 0.00932 degrees south of the visitor, about 1.04 km, and 0.1
    // km to the side, which gives "1.0 km". A place without a usable position shows dashes and not
    // a zero, which would read as very near.
    const std::pair<const char*, const char*> distances[] = {
        {"tower", "0.7 km"}, {"st_james", "1.0 km"}, {"town_hall", "1.1 km"}, {"nowhere", "-- km"}, {"absurd", "-- km"},
    };
    for (const auto& [id, text] : distances) {
        auto* row = Row(*list, id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->distanceText->text, text) << id;
        // Compares the string reference and not the shown text, so the check does not depend on
        // what the table holds.
        EXPECT_TRUE(row->titleText->StringReference == row->POI.Name) << id;
    }
    // The order is the manager's own: the search and the next markers follow it.
    std::vector<std::string> managerOrder;
    // Ordering the panel has sorted the manager's list too, so code that keeps an index into POIs
    // cannot rely on it across an order switch.
    for (const auto& poi : places->POIs) managerOrder.push_back(poi.ID);
    EXPECT_EQ(managerOrder, byDistance);
}

TEST_F(UI_POIListPanelTest, ARowUnfoldsItsDescriptionWithTheLinksItHasAndFoldsAgain) {
    bar->OnListPressed();
    RunFor(1);
    // The two flags say which buttons the unfolded row has to offer: one needs a link, the other a
    // position.
    struct Case {
        const char* id;
        const char* text;
        bool website, navigate;
    };
    const Case cases[] = {
        {"town_hall", kListTownHallText, true, true},
        {"nowhere", "Pramen pod lesem.", false, false},
    };
    for (const auto& c : cases) {
        auto* row = Row(*list, c.id);
        ASSERT_TRUE(row) << c.id;
        EXPECT_FLOAT_EQ(row->infoTextMaskTransform->sizeDelta.y, 0) << c.id;
        Tap(row->infoButton);
        ASSERT_TRUE(row->InfoOpened()) << c.id;
        EXPECT_EQ(row->infoText->text, c.text) << c.id;
        // The width is read from the unfolded row because the text wraps at it, and the expected
        // height has to be worked out for the same width.
        const float width = row->infoTextTransform->Size().x;
        EXPECT_NEAR(row->infoTextMaskTransform->sizeDelta.y,
                    UI_POIListElement::PreferredTextHeight(c.text, row->infoText->fontSize, width) +
                        UI_POIListElement::kDescriptionMargin,
                    0.5f)
            << c.id;
        // The check above would also pass if the measured text height were zero on both sides.
        // This one makes sure that the text adds height beyond the margin.
        EXPECT_GT(row->infoTextMaskTransform->sizeDelta.y, UI_POIListElement::kDescriptionMargin) << c.id;
        // The pairs point at the row's own references, so the same array serves the check after
        // folding. A button without a target is squashed to zero height and also made not
        // interactable, since the object itself stays.
        const std::pair<eng::Ref<eng::Button>*, bool> buttons[] = {{&row->websiteButton, c.website},
                                                                   {&row->navigateButton, c.navigate}};
        for (const auto& [button, open] : buttons) {
            EXPECT_FLOAT_EQ((*button)->GetSceneObject().GetTransform().localScale.y, open ? 1.0f : 0.0f) << c.id;
            EXPECT_EQ((*button)->interactable, open) << c.id;
        }

        // The time that Tap lets pass covers the fold, after which the text is emptied as well as
        // hidden.
        Tap(row->infoButton);
        EXPECT_FALSE(row->InfoOpened()) << c.id;
        EXPECT_EQ(row->infoText->text, "") << c.id;
        EXPECT_FLOAT_EQ(row->infoTextMaskTransform->sizeDelta.y, 0) << c.id;
        for (const auto& [button, open] : buttons) {
            EXPECT_FLOAT_EQ((*button)->GetSceneObject().GetTransform().localScale.y, 0.0f) << c.id;
            EXPECT_FALSE((*button)->interactable) << c.id;
        }
    }
    // An unfolded row's navigation button opens its place's position, once.
    auto* row = Row(*list, "town_hall");
    // The loop left this row folded, with its buttons squashed and not interactable, so it has to
    // be unfolded before its button can be tapped.
    Tap(row->infoButton);
    Tap(row->navigateButton);
    // Comparing the whole list of opened links also shows that one tap opened exactly one.
    EXPECT_EQ(urls->Opened(), (std::vector<std::string>{"geo:49.61942,15.55831?q=49.61942,15.55831(Destination)"}));
}

TEST_F(UI_POIListPanelTest, TheFavouritesListHidesOthersAndAHeartTapDoesNotRebuildItUntilTheNextOrder) {
    // The favourites are set before the tab is opened, since the panel picks its rows when it is
    // filled.
    places->ToggleFavoritePOI("town_hall");
    places->ToggleFavoritePOI("tower");
    bar->OnFavoritesPressed();
    RunFor(1);
    ASSERT_EQ(Shown(*favourites), (std::vector<std::string>{"tower", "town_hall"}));

    auto* row = Row(*favourites, "tower");
    EXPECT_FLOAT_EQ(HeartAlpha(*row), 1.0f);
    Tap(row->favoriteButton);
    EXPECT_FALSE(places->IsPOIFavorite(row->POI));
    EXPECT_FLOAT_EQ(HeartAlpha(*row), 0.2f);
    // Taking the heart away does not remove the row under the visitor's finger, so a tap made by
    // mistake can be undone in the same place.
    EXPECT_EQ(Shown(*favourites), (std::vector<std::string>{"tower", "town_hall"})) << "the list was rebuilt";
    // A second tap makes it a favourite again, still in the same list.
    Tap(row->favoriteButton);
    EXPECT_TRUE(places->IsPOIFavorite(row->POI));
    EXPECT_FLOAT_EQ(HeartAlpha(*row), 1.0f);
    // The third tap leaves the tower out of the favourites again, so the next order has something
    // to drop.
    Tap(row->favoriteButton);

    // An order call fills the panel anew, and that is when the favourites are asked for again.
    favourites->OrderElementsByName();
    EXPECT_EQ(Shown(*favourites), (std::vector<std::string>{"town_hall"}));
    // The full list shows every place, its hearts as the manager holds them.
    list->OrderElementsByName();
    // This panel has not been opened in this test, so the order call alone has to fill it. Its
    // order follows the localized names and not the IDs.
    EXPECT_EQ(Shown(*list), (std::vector<std::string>{"absurd", "st_james", "town_hall", "nowhere", "tower"}));
    EXPECT_FLOAT_EQ(HeartAlpha(*Row(*list, "town_hall")), 1.0f);
    EXPECT_FLOAT_EQ(HeartAlpha(*Row(*list, "tower")), 0.2f);
}

TEST_F(UI_POIListPanelTest, TheFilterButtonAlternatesCategoriesAndPlacesAndAChoiceFiltersUntilCleared) {
    bar->OnListPressed();
    RunFor(1);
    const std::vector<std::string> categories = {"history", "sacral", "museums", "nature", "views"};
    // Holds what one tap should leave: the panel's own state and, separately, whether the grid or
    // the places can be seen.
    struct FilterTap {
        bool inSelection;
        bool grid;
    };
    const FilterTap taps[] = {{true, true}, {false, false}, {true, true}};
    for (std::size_t i = 0; i < std::size(taps); ++i) {
        // Cleared before each tap, so the counts below belong to that tap alone.
        log->Clear();
        TapFilter(*list);
        EXPECT_EQ(list->InSelection(), taps[i].inSelection) << "tap " << i;
        EXPECT_EQ(ShownCategories(*list), taps[i].grid ? categories : std::vector<std::string>{}) << "tap " << i;
        EXPECT_EQ(Shown(*list), taps[i].grid ? std::vector<std::string>{} : byDistance) << "tap " << i;
        // Each showing of the grid sets up every category once, also the second showing, which
        // reuses the buttons. Going back to the places sets up none.
        for (const char* name : {"Historie", "Sakrální stavby", "Muzea", "Příroda", "Výhledy"})
            EXPECT_EQ(LogCount(std::string("Initializing ") + name), taps[i].grid ? 1 : 0) << "tap " << i << " " << name;
    }
    // Two slots a row: the last row's second slot is not used and stays hidden.
    ASSERT_EQ(list->CategoryElementsPool().size(), 3u);
    // Five categories at two a row make three rows, 2 + 2 + 1, so the last one holds "views" in
    // its first slot.
    auto& lastRow = *list->CategoryElementsPool().back();
    EXPECT_TRUE(lastRow.CategoryButtons[0]->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(lastRow.CategoryButtons[1]->GetSceneObject().ActiveSelf());

    // Choosing "nature" (the second slot of the second row) shows only its places, with the cross.
    auto& nature = *list->CategoryElementsPool()[1]->CategoryButtons[1];
    // Row 1, slot 1 is entry 1 * 2 + 1 = 3 of the list above, counted from zero. The grid is still
    // up from the third tap, so the button can be tapped.
    ASSERT_EQ(nature.Category().ID, "nature");
    Tap(nature.GetSceneObject());
    EXPECT_FALSE(list->InSelection());
    EXPECT_EQ(list->CategoryIDFilter(), "nature");
    // Both places of this category lack a position, so the distance order leaves them in the
    // database's order.
    EXPECT_EQ(Shown(*list), unplaced);
    EXPECT_TRUE(list->filterCrossImage->ActiveSelf());
    EXPECT_TRUE(list->filterStringEvent->StringReference == nature.Category().Name);
    // The order switches keep the filter.
    list->OrderElementsByName();
    // By name Hvězdárna comes before Studánka, and the places of other categories stay out.
    EXPECT_EQ(Shown(*list), (std::vector<std::string>{"absurd", "nowhere"}));

    // The button now clears the choice instead of showing the grid.
    TapFilter(*list);
    // With a category chosen, one tap goes straight back to all places. Opening the grid again
    // takes another tap.
    EXPECT_FALSE(list->InSelection());
    EXPECT_EQ(list->CategoryIDFilter(), "");
    EXPECT_EQ(Shown(*list).size(), places->POIs.size());
    EXPECT_FALSE(list->filterCrossImage->ActiveSelf());
    EXPECT_TRUE(list->filterStringEvent->StringReference == list->filterLocalizedString);
    EXPECT_TRUE(ShownCategories(*list).empty());
}

TEST_F(UI_POIListPanelTest, RowsAndCategoryRowsArePooledAcrossShowings) {
    bar->OnListPressed();
    RunFor(1);
    auto& content = list->content->GetSceneObject();
    // Counted after the first showing, so these numbers already include every row the places need.
    const std::size_t rows = list->ElementsPool().size(), children = content.ChildCount();
    ASSERT_EQ(rows, places->POIs.size());
    list->ShowCategoryContent();
    const std::size_t categoryRows = list->CategoryElementsPool().size();
    // The category rows are children of the same content object as the place rows, so this count
    // covers both kinds.
    const std::size_t withGrid = content.ChildCount();
    // Each pass fills the panel in four ways. A row created instead of reused would make the
    // counts below grow.
    for (int i = 0; i < 3; ++i) {
        list->ShowContent();
        list->OrderElementsByName();
        list->OrderElementsByDistance();
        list->ShowCategoryContent();
    }
    list->ShowContent();
    EXPECT_EQ(list->ElementsPool().size(), rows);
    EXPECT_EQ(list->CategoryElementsPool().size(), categoryRows);
    EXPECT_EQ(content.ChildCount(), withGrid);
    // Shows that the grid did add children at its first showing. Without that, the equal counts
    // would say nothing about the category rows.
    EXPECT_GT(withGrid, children);
    EXPECT_EQ(Shown(*list).size(), places->POIs.size());
    // A pooled row shows the place it was given last, not the one it was made for.
    for (std::size_t i = 0; i < places->POIs.size(); ++i) EXPECT_EQ(list->ElementsPool()[i]->POI.ID, places->POIs[i].ID);
}

TEST_F(UI_POIListPanelTest, TheDetailsButtonsAreBoundAnewAtEachShowAndOpenOneLinkPerTap) {
    // Copies, so they keep their values whatever happens to the manager's list meanwhile.
    const PlaceOfInterest townHall = *Place("town_hall");
    const PlaceOfInterest stJames = *Place("st_james");
    const PlaceOfInterest nowhere = *Place("nowhere");
    // Shown twice on purpose: a listener left over from the first time would open the link twice
    // at the single tap below.
    details->Show(townHall);
    details->Show(townHall);
    RunFor(0.5);
    Tap(details->websiteButton);
    EXPECT_EQ(urls->Opened(), (std::vector<std::string>{"https://brodec.example/radnice"}));

    details->Show(stJames);
    RunFor(0.5);
    Tap(details->websiteButton);
    Tap(details->navigateButton);
    // The opener's list grows through the test, so it also shows that the town hall's link was not
    // opened again from the second place.
    EXPECT_EQ(urls->Opened(), (std::vector<std::string>{"https://brodec.example/radnice", "https://brodec.example/jakub",
                                                        "geo:49.6201,15.5569?q=49.6201,15.5569(Destination)"}));
    EXPECT_TRUE(details->header->StringReference == stJames.Name);
    EXPECT_TRUE(details->content->StringReference == stJames.Description);

    // A place without a link or a position gets neither button; the heart still works, once a tap.
    details->Show(nowhere);
    RunFor(0.5);
    EXPECT_FALSE(details->websiteButton->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(details->navigateButton->GetSceneObject().ActiveSelf());
    // The panel has been shown four times by now. If each showing had left its listener behind,
    // four toggles would cancel out and the place would not be a favourite.
    Tap(details->favoriteButton);
    EXPECT_TRUE(places->IsPOIFavorite(nowhere));
    EXPECT_FLOAT_EQ(details->favoriteHeartIcon->color.a, 1.0f);
    details->Show(nowhere);
    RunFor(0.5);
    Tap(details->favoriteButton);
    EXPECT_FALSE(places->IsPOIFavorite(nowhere));
    EXPECT_FLOAT_EQ(details->favoriteHeartIcon->color.a, 0.2f);
    // Still the three links from before: neither the heart nor the place without links opened
    // anything.
    EXPECT_EQ(urls->Opened().size(), 3u);
}

TEST_F(UI_POIListPanelTest, ASearchWithATypoFocusesThePlacesMarkerAndEverySearchClearsTheField) {
    auto& field = *search->inputField;
    std::vector<std::string> focused;
    // The handler holds a reference to the local vector and stays subscribed, so the vector has to
    // outlive every search below.
    places->OnPlaceOfInterestFocus.Add([&](const PlaceOfInterest& p) { focused.push_back(p.ID); });

    struct Case {
        const char* typed;
        bool withTerms;
        std::vector<std::string> focused;
    };
    // The first differs from "Radnice" by one letter, y for i, and by case. The second shortens a
    // word and is all capitals. The third is spelt right and still finds nothing, because the
    // terms are cleared; it stands last, as they stay cleared until they are added again below.
    const Case cases[] = {
        {"radnyce", true, {"town_hall"}},
        {"KOSTEL SV JAKUBA", true, {"st_james"}},
        {"radnice", false, {}},
    };
    for (const auto& c : cases) {
        focused.clear();
        if (!c.withTerms) places->ClearFuzzySearch();
        Tap(field.GetSceneObject());
        ASSERT_TRUE(field.IsFocused());
        ASSERT_TRUE(field.Type(c.typed));
        field.Submit();
        // Checked with no frame in between, so the focus has to be announced within Submit itself.
        EXPECT_EQ(focused, c.focused) << c.typed;
        EXPECT_EQ(field.GetText(), "") << c.typed;
        // The field keeps the focus after a search, so the visitor can type the next one at once.
        EXPECT_TRUE(field.IsFocused()) << c.typed;
        if (c.focused.empty()) {
            EXPECT_FALSE(places->IsFlying()) << c.typed;
            continue;
        }
        EXPECT_TRUE(places->IsFlying()) << c.typed;
        // The flight has to end before the next case, because a flight asked for while another
        // runs is dropped.
        RunFor(2);  // the flight
        // The focused place's box is open, every other one closed.
        for (const auto& marker : visualizer->AllPOIs())
            if (marker) {
                EXPECT_EQ(marker->IsOpen(), marker->POI.ID == c.focused[0]) << c.typed << " " << marker->POI.ID;
            }
    }

    // A pasted page of text is cut to the bar's limit with a log line, and the search still clears.
    places->AddPOIsToFuzzySearch();
    // The terms may take some frames to come back, so the search waits for them.
    ASSERT_TRUE(RunUntil([&] { return places->GetFuzzySearchTermsCount() > 0; }));
    // The letter added below takes two bytes in UTF-8, so a limit counted in bytes would give
    // another length than one counted in characters.
    std::string pasted = "radnice ";
    while (pasted.size() < 10000) pasted += "Ž";
    field.Type(pasted);
    // The limit counts characters: 8 for "radnice " and 248 of two bytes each make 256 characters
    // and 8 + 496 = 504 bytes.
    EXPECT_EQ(field.GetText().size(), std::string("radnice ").size() + 2 * (UI_POISearchBar::kCharacterLimit - 8));
    EXPECT_TRUE(log->ContainsSubstring("cut to its limit of 256 characters"));
    field.Submit();
    EXPECT_EQ(field.GetText(), "");
}

TEST_F(UI_POIListPanelTest, AfterTheMapOpensAgainTheRowsWorkWithItsNewPlaceManager) {
    bar->OnListPressed();
    RunFor(1);
    const std::size_t rows = list->ElementsPool().size();
    engine->Scenes().UnloadSceneAsync("Map");
    // Lets the unloading finish. The "UI" scene is left alone, so the panel keeps its pooled rows
    // from the first map.
    Step(2);
    OpenMap();
    if (HasFatalFailure()) return;
    // The list was the last tab pressed, so the way leads through the map tab to make the next
    // press a real change of tab.
    bar->OnMapPressed();
    bar->OnListPressed();
    RunFor(1);
    EXPECT_EQ(list->ElementsPool().size(), rows);
    EXPECT_EQ(Shown(*list), byDistance);
    auto* row = Row(*list, "st_james");
    ASSERT_TRUE(row);
    // Also settles the starting state, so that the tap below has to change the heart.
    EXPECT_FLOAT_EQ(HeartAlpha(*row), 0.2f);
    // The row was made under the first manager. It passes only if both its tap and its heart are
    // now tied to the second.
    Tap(row->favoriteButton);
    EXPECT_TRUE(places->IsPOIFavorite(row->POI));
    EXPECT_FLOAT_EQ(HeartAlpha(*row), 1.0f) << "the heart did not follow the new manager";
}

TEST_F(UI_POIListPanelTest, TheOrderSwitchesKeepOneOrderOnAndShowingTheListAppliesIt) {
    bar->OnListPressed();
    RunFor(1);
    auto& order = *list->GetSceneObject().FindChild("Order");
    auto& byName = *order.FindChild("ByName");
    auto& byNearest = *order.FindChild("ByDistance");
    const std::vector<std::string> named = {"absurd", "st_james", "town_hall", "nowhere", "tower"};
    struct SwitchTap {
        eng::SceneObject* target;
        std::vector<std::string> shown;
    };
    // The switch that is on stays on when tapped again: the list always has an order.
    const SwitchTap taps[] = {{&byName, named}, {&byName, named}, {&byNearest, byDistance}, {&byNearest, byDistance}};
    // The second and fourth taps hit the switch that is already on, where a plain toggle would go
    // off and leave no order.
    for (std::size_t i = 0; i < std::size(taps); ++i) {
        Tap(*taps[i].target);
        EXPECT_EQ(Shown(*list), taps[i].shown) << "tap " << i;
        auto* nameSwitch = byName.GetComponent<eng::Toggle>();
        auto* nearestSwitch = byNearest.GetComponent<eng::Toggle>();
        // The two states differ, so exactly one switch is on. The next check adds that it is the
        // tapped one.
        EXPECT_NE(nameSwitch->IsOn(), nearestSwitch->IsOn()) << "tap " << i;
        EXPECT_EQ(nameSwitch->IsOn(), taps[i].target == &byName) << "tap " << i;
    }
    // With the name order on, showing the list again keeps it.
    Tap(byName);
    // The loop ended on the distance order, so the name order was chosen again just above, and
    // leaving the tab must not bring the default back.
    bar->OnMapPressed();
    bar->OnListPressed();
    RunFor(1);
    EXPECT_EQ(Shown(*list), named);
}

TEST_F(UI_POIListPanelTest, AListShownAgainWhileTheCategoriesWereUpTakesTheNextFilterTapAsAChoice) {
    const std::vector<std::string> categories = {"history", "sacral", "museums", "nature", "views"};
    struct Return {
        const char* how;
        // A plain function pointer, which lambdas without captures convert to. That is why the tab
        // bar and the panel are passed in.
        void (*back)(UI_ButtonsOverlay&, UI_POIListPanel&);
    };
    const Return returns[] = {
        {"another tab and back", [](UI_ButtonsOverlay& b, UI_POIListPanel&) {
             b.OnFavoritesPressed();
             b.OnListPressed();
         }},
        {"an order switch", [](UI_ButtonsOverlay&, UI_POIListPanel& p) { p.OrderElementsByName(); }},
    };
    for (const auto& r : returns) {
        bar->OnListPressed();
        RunFor(1);
        TapFilter(*list);
        ASSERT_EQ(ShownCategories(*list), categories) << r.how;
        // Leaves the grid by a way other than the filter button. If the panel still believed the
        // grid was up, the next filter tap would be taken as closing it.
        r.back(*bar, *list);
        RunFor(1);
        EXPECT_FALSE(list->InSelection()) << r.how;
        EXPECT_EQ(Shown(*list).size(), places->POIs.size()) << r.how;
        TapFilter(*list);
        EXPECT_EQ(ShownCategories(*list), categories) << r.how << ": the tap did not show the categories";
        EXPECT_TRUE(list->InSelection()) << r.how;
        // Closes the grid again, so the next case starts from the places and its first filter tap
        // opens the grid.
        TapFilter(*list);
    }
}

}  // namespace
