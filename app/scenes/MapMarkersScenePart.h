#pragma once
// The marker layer of the map page in the "UI" scene: the place markers (name, heart, and a box
// with the picture that pops out on a tap), the museum's own marker with the arrow that keeps it
// reachable at the screen's edge, and the row of category toggles. It lies over the map and
// under the tab pages, which cover it while they are shown.

namespace Kit::UI {
class Page;
}
class UI_ButtonsOverlay;
class UI_POIVisualizer;

namespace AppScenes {

// Builds the layer on `mapPage` below its tab pages and hands the visualizer to `bar`.
UI_POIVisualizer& BuildMapMarkers(Kit::UI::Page& mapPage, UI_ButtonsOverlay& bar);

}  // namespace AppScenes
