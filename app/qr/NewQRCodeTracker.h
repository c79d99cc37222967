#pragma once
// Follows the QR codes in the AR camera's view. In rounds, it takes the camera image of a centred
// square of the screen at reduced resolution, locates and decodes the codes on the engine's worker
// task, and back on the main thread turns each code's samples into pose candidates, keeps them per
// code in a ring, smooths them and accepts a pose once it is precise enough for the code's size. A
// registered code gets a scene object that follows it; a code out of sight for a while is handed to
// an AR anchor, and later dropped.
//
// Codes are keyed by their cleared content (Helpers::GetClearContent). The QR manager reads
// `activeQRCodes` and `trackingState` and sets `scanningEnabled` every frame.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/qr/Pose.h"
#include "app/qr/QRMarkerInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace eng {
class Camera;
class ARAnchorManager;
class ObjectTemplate;
}  // namespace eng

namespace QRHarbor {

enum class QRTrackingState { Searching = 0, Stabilizing = 1, Registered = 2 };

// How a code's printed width is found.
enum class SizeDeterminationMode { Fixed = 0, Map = 1, Function = 2, FunctionWithOffset = 3 };

// Whether the decoder also tries the colour-inverted image (light codes on dark ground).
enum class InversionAttempt { Invert = 0, DontInvert = 1 };

// A code whose text contains `contains` is `width` metres wide.
struct WidthMapping {
    std::string contains;
    float width = 0;
};

using GetWidthDelegate = std::function<float(const std::string& codeContent)>;

struct WidthAndOffset {
    Pose pose;
    float width = 0;
    int anchorId = 0;
    std::string rest;
};
using GetWidthAndOffsetDelegate = std::function<WidthAndOffset(const std::string& serialized)>;

class NewQRCodeTracker : public eng::Behaviour {
public:
    bool scanningEnabled = true;
    SizeDeterminationMode sizeDetermination = SizeDeterminationMode::Fixed;
    float codeWidth = 0.1f;  // metres, for Fixed
    std::vector<WidthMapping> codeWidths{WidthMapping{}};
    GetWidthDelegate getWidthDelegate;
    GetWidthAndOffsetDelegate getWidthAndOffsetDelegate;
    // Spawned on each registered code; without one an empty object is created.
    std::shared_ptr<const eng::ObjectTemplate> codeTemplate;
    InversionAttempt inversionAttempt = InversionAttempt::DontInvert;
    float maxScanResolution = 250000;
    int scanPixelWidth = 1000;
    float searchScanInterval = 0.5f;
    float stabilizeScanInterval = 0;  // scene data
    float trackPassivelyTimeout = 2;
    float removeMarkerTimeout = 10;
    int maxSamples = 40;
    float requiredPrecision = 1.5f;
    float removeAfterDistance = 1;
    eng::Ref<eng::Camera> sourceCamera;
    eng::Ref<eng::ARAnchorManager> anchorManager;
    bool restrictY = false;
    float offsetDamping = 2.5f;
    bool debugMode = false;

    // (cleared content, the code's object): once per spawned object, when a code is first activated.
    eng::Event<const std::string&, eng::SceneObject*> onCodeRegistered;
    // (cleared content, the code's object): a code with an object is removed, just before the object goes.
    eng::Event<const std::string&, eng::SceneObject*> onCodeLost;

    QRTrackingState trackingState = QRTrackingState::Searching;
    std::map<std::string, QRMarkerInfo> activeQRCodes;

    void VisitFields(eng::FieldVisitor& v) override;

    // Forgets all codes (their objects stay in the scene, no event), back to Searching; a decode in
    // flight is dropped when it lands.
    void Reset();
    // A decode is in flight.
    bool Scanning() const;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace QRHarbor
