#pragma once
// The visitor's own dot on the map: kept on the device's position as the map moves and as new
// fixes come, hidden while there is no fix, the location service is off, or the point lies
// behind the camera. Binds to the map each time the map scene opens.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

class MapCameraMovement;
class POIManager;

class UI_UserLocationMarker : public eng::Behaviour {
public:
    eng::Ref<::POIManager> POIManager;             // promise
    eng::Ref<MapCameraMovement> mapCameraMovement;  // promise
    eng::Ref<eng::SceneObject> dot;                 // shown while the position is known

    // Moves the dot to the device's screen point, or hides it.
    void UpdatePosition();
    bool IsShown() const;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    // The location service may be switched off without a new fix: each frame looks again.
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void OnMapOpened();
    void Bind();
    void Unbind();

    eng::Ref<MapCameraMovement> boundCamera;
    eng::EventHandlerId mapUpdateHandler = 0;
    eng::EventHandlerId locationHandler = 0;
    bool listeningToLocation = false;
};
