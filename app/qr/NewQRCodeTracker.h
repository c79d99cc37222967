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
//
// Setting it up in a scene
// ------------------------
// - `stabilizeScanInterval` has no useful default: the scene must set it. At 0, refine rounds run
//   back to back while a code is registered (a decode every frame or two); 0.1 s is the usual value.
//   Search rounds (no code tracked) run every `searchScanInterval` (0.5 s).
// - `codeWidth` (metres) is the printed width of the codes' module grid, without the quiet zone,
//   with `sizeDetermination` Fixed. With Map, set `codeWidths` (the default single rule gives width
//   0); with Function or FunctionWithOffset set the delegate. A code without a usable width (no
//   delegate, a delegate that throws, a width that is not a finite number above 0) is skipped with
//   one warning per code and does not stop the other codes of the round.
// - `sourceCamera`: the AR camera (a Camera with an ARCameraManager); `anchorManager`: the AR anchor
//   manager. Both are looked up in the tracker's scene at start when unset.
// - `codeTemplate` (with `templateLibrary` when it names other descriptions) is spawned on each
//   registered code, as a child of the tracker's object; without one an empty object is made.
//   Bind `onCodeRegistered` / `onCodeLost` to follow objects as they come and go.
// - `scanPixelWidth` (1000) is the side of the scanned screen square, clamped to the screen;
//   `maxScanResolution` (250000) caps the decoder's pixels. On a 1080 x 2340 screen the decoder
//   gets the 1000 x 1000 centre at 500 x 500. Both must be above 0, else no round runs (warned).
//
// Threads: only the camera image's resampling and the decode run on the worker; one round at a time
// (a round starts only once the worker is idle). Its result is applied in a later frame's Update.
// Reset() during a round drops that round's result when it lands.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qr/AABB.h"
#include "app/qr/PinholeCamera.h"
#include "app/qr/Pose.h"
#include "app/qr/QRMarkerInfo.h"
#include "app/qr/QRScanResult.h"
#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/ARAnchorManager.h"

namespace eng {
class Camera;
class ARAnchorManager;
class ObjectTemplate;
class PrefabLibrary;
class Image;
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

    void VisitFields(eng::FieldVisitor& v) {
        v.Field(contains, "contains");
        v.Field(width, "width");
    }
};

using GetWidthDelegate = std::function<float(const std::string& codeContent)>;

struct WidthAndOffset {
    Pose pose;
    float width = 0;
    int anchorId = 0;
    std::string rest;
};
using GetWidthAndOffsetDelegate = std::function<WidthAndOffset(const std::string& serialized)>;

// The scanned part of the screen for one round: `area` in screen pixels (origin bottom left),
// `box` the same part in pixels of the reduced image (area / factor), and the render target the
// screen is drawn into (the screen's size divided by area.y2 / box.y2).
struct QRScanGeometry {
    AABB area;
    AABB box;
    float factor = 1;  // screen pixels per pixel of the decoder's image
    int targetWidth = 0;
    int targetHeight = 0;
};

class NewQRCodeTracker : public eng::Behaviour {
public:
    NewQRCodeTracker();
    ~NewQRCodeTracker() override;

    bool scanningEnabled = true;
    SizeDeterminationMode sizeDetermination = SizeDeterminationMode::Fixed;
    float codeWidth = 0.1f;  // metres, for Fixed
    std::vector<WidthMapping> codeWidths{WidthMapping{}};
    GetWidthDelegate getWidthDelegate;
    GetWidthAndOffsetDelegate getWidthAndOffsetDelegate;
    // Spawned on each registered code; without one an empty object is created.
    std::shared_ptr<eng::ObjectTemplate> codeTemplate;
    // Where the template is built, so that the descriptions it names resolve; a private, empty
    // library when unset. Not owned.
    eng::PrefabLibrary* templateLibrary = nullptr;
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
    bool debugMode = false;  // keeps each round's decoder image (LastScanImage)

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

    // The scan geometry on a screen of screenW x screenH: the width clamped to the screen (stored
    // back in `scanPixelWidth`), the centred square, the reduction. Nothing (and a reason) for a
    // width or resolution that is not above 0.
    static std::optional<QRScanGeometry> ScanGeometry(int screenW, int screenH, int& scanPixelWidth,
                                                      float maxScanResolution, std::string& problem);
    // Where a pixel of the decoder's image (origin top left) lies on the screen (origin bottom left).
    static eng::Vector2 ScanPixelToScreen(const QRScanGeometry& geometry, Point image);

    // In debug mode: the image the decoder got in the last round (Rgb24, bottom row first).
    std::shared_ptr<const eng::Image> LastScanImage() const;
    // The camera of the last round that started: the AR camera's pose and lens in screen pixels.
    std::optional<PinholeCamera> LastScanCamera() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct State;
    struct Round;
    struct CodeWidth;

    float Now() const;
    void UpdateTimeouts();
    void UpdateObjects();
    void RemoveCollected();
    void RemoveMarker(const std::string& key);
    void StartRound(bool search);
    void Continue(const Round& round, const std::vector<QRScanResult>& results);
    std::optional<CodeWidth> DetermineWidth(std::string& text, const std::string& key);
    void UpdateQRCode(QRMarkerInfo& marker, const QRScanResult& code, const CodeWidth& width, const Round& round);
    void TrackActively(const std::string& key);
    void OnAnchorsChanged(const eng::ARAnchorsChangedEventArgs& args);
    void FindSceneServices();

    std::shared_ptr<State> state;
};

}  // namespace QRHarbor

template <>
struct eng::EnumNames<QRHarbor::SizeDeterminationMode> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names{
            {"Fixed", 0}, {"Map", 1}, {"Function", 2}, {"FunctionWithOffset", 3}};
        return names;
    }
};

template <>
struct eng::EnumNames<QRHarbor::InversionAttempt> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names{{"Invert", 0}, {"DontInvert", 1}};
        return names;
    }
};
