#pragma once
// The map mode's screens in the "UI" scene: the tab bar at the bottom of the map page with its
// five tabs and their pages (about the museum with the social links, favourites, the place list,
// profile settings, a place's details), and the explanation line that names the current view.

namespace Kit::UI {
class Page;
}
namespace eng {
class SceneObject;
}
class UI_ButtonsOverlay;

namespace AppScenes {

// The tab bar, its pages and the explanation line on `mapPage`; the map tab is the active one.
UI_ButtonsOverlay& BuildMapScreens(Kit::UI::Page& mapPage);

}  // namespace AppScenes
