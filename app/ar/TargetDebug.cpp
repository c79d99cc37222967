/*
 * Shows the tracker's images both as a text list on screen and as outlines in the world. Awake
 * registers OnGUI with the immediate GUI and OnDestroy takes it off again, while Update does the
 * world drawing. The button flips the static DebugMode, which gates the outlines here and in
 * PartialTargetPart but not the text list.
 */
#include "app/ar/TargetDebug.h"

#include <string>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Color.h"
#include "engine/render/DebugDraw.h"

void TargetDebug::VisitFields(eng::FieldVisitor& v) {
    v.Field(_trackedImageManager, "_trackedImageManager");
    Behaviour::VisitFields(v);
}

void TargetDebug::Awake() {
    guiClient = eng::ImmediateGui::Get().Add(*this, [this](eng::ImmediateGui& gui) { OnGUI(gui); });
}

void TargetDebug::OnDestroy() {
    // Looked up with a null check, so teardown also works when the GUI system is not found.
    if (auto* gui = eng::Engine::Current().FindSystem<eng::ImmediateGui>()) gui->Remove(guiClient);
}

void TargetDebug::OnGUI(eng::ImmediateGui& gui) {
    if (gui.Button({50, 150, 250, 150}, "Debug")) DebugMode = !DebugMode;
    auto* manager = _trackedImageManager.Get();
    if (!manager) return;
    int index = 0;
    for (auto& ref : manager->trackables()) {
        auto* image = ref.Get();
        if (!image) continue;
        gui.Label({0, 100.0f + 45.0f * static_cast<float>(index), 200, 40},
                  image->referenceImageName + " " + std::string(eng::Name(image->trackingState)));
        // Counts only live images, so dead references leave no gap: the third label sits at y =
        // 100 + 45 * 2 = 190.
        ++index;
    }
}

// Draws what the list held since the last frame, then takes the tracker's current trackables.
void TargetDebug::Update() {
    if (DebugMode) {
        auto& draw = eng::DebugDraw::Get();
        eng::DebugDraw::LineWidthScope width(draw, 3);
        for (auto& ref : trackedImages) {
            auto* image = ref.Get();
            if (!image) continue;
            const bool full = image->trackingState == eng::TrackingState::Tracking;
            if (!full && image->trackingState != eng::TrackingState::Limited) continue;
            const eng::Color color = full ? eng::Color(0, 1, 0, 1) : eng::Color(1, 0, 0, 1);
            auto& t = image->GetSceneObject().GetTransform();
            draw.Label(t.Position(), image->referenceImageName, full ? 50.0f : 30.0f, color);
            draw.WireRect(t.Position(), t.Rotation(), image->size, color);
        }
    }
    // Done with DebugMode off too, so the list is already filled when it is switched on; without a
    // manager it stays empty.
    trackedImages.clear();
    if (auto* manager = _trackedImageManager.Get())
        trackedImages.assign(manager->trackables().begin(), manager->trackables().end());
}
