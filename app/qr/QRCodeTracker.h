#pragma once
// The older tracker of one code at a time. It sits on the AR camera's object, scans the whole
// screen, and follows the first code the decoder finds:
//
//   Searching    a round every `searchScanInterval`; a code found raises onCodeDetected -> Stabilizing
//   Stabilizing  a round every `stabilizeScanInterval`; candidates gather in one ring; once precise
//                enough (or `truncateTimeout` after the search) the code is registered: the template
//                is spawned beside the tracker at the latest estimate -> Registered. More than
//                MAX_FAILS_UNTIL_SEARCH rounds in a row without a code go back to Searching
//                (onStabilizeFailure).
//   Registered   a round every `refineScanInterval`; the object eases 20 % a frame toward the
//                accepted pose. No code for more than `codeLossTimeout` seconds (real time) loses it
//                (onCodeLost, the object destroyed) -> Searching; another code -> Stabilizing.
//
// Widths come as for NewQRCodeTracker; a code without a usable width ends its round without a result
// (one warning per text). Rounds run on the engine's worker like NewQRCodeTracker's, one at a time.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/Pose.h"
#include "app/qr/PoseResult.h"
#include "app/qr/QRScanRound.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace eng {
class ObjectTemplate;
class PrefabLibrary;
}  // namespace eng

namespace QRHarbor {

class QRCodeTracker : public eng::Behaviour {
public:
    static constexpr int MAX_FAILS_UNTIL_SEARCH = 10;

    QRCodeTracker();
    ~QRCodeTracker() override;

    SizeDeterminationMode sizeDetermination = SizeDeterminationMode::Fixed;
    float codeWidth = 0.1f;
    std::vector<WidthMapping> codeWidths{WidthMapping{}};
    GetWidthDelegate getWidthDelegate;
    GetWidthAndOffsetDelegate getWidthAndOffsetDelegate;
    std::shared_ptr<eng::ObjectTemplate> codeTemplate;
    eng::PrefabLibrary* templateLibrary = nullptr;
    InversionAttempt inversionAttempt = InversionAttempt::DontInvert;
    float maxScanResolution = 250000;
    float searchScanInterval = 0.5f;
    float stabilizeScanInterval = 0;  // scene data
    float refineScanInterval = 0.1f;
    float codeLossTimeout = 5;  // seconds of real time
    float truncateTimeout = std::numeric_limits<float>::infinity();
    float requiredPrecision = 1.5f;
    int maxSamples = 500;
    float confidence = 1;
    float offsetDamping = 2.5f;
    bool showLifecycleEvents = true;
    bool debugMode = false;
    QRScanRound::Decoder decoder;  // on the worker; QRScanner::ScanDetailed when unset

    eng::Event<const std::string&> onCodeDetected;
    eng::Event<const std::string&, eng::SceneObject*> onCodeRegistered;
    eng::Event<const std::string&, const Pose&> onPoseRegistered;
    eng::Event<> onCodeLost;
    eng::Event<const std::string&> onStabilizeFailure;

    QRTrackingState trackingState = QRTrackingState::Searching;
    const std::string& LastContent() const { return lastContent; }
    float LastPrecision() const { return lastPrecision; }
    // The latest smoothed estimate and the accepted pose.
    const Pose& Estimate() const { return estimate; }
    const Pose& AcceptedPose() const { return acceptedPose; }
    eng::SceneObject* RegisteredObject() const { return registeredObject.Get(); }
    bool Scanning() const;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct State;
    void StartRound();
    void Continue(const PinholeCamera& camera, const QRScanGeometry& geometry, const std::vector<QRScanResult>& results);
    void OnCode(const PinholeCamera& camera, const QRScanGeometry& geometry, const QRScanResult& code);
    void Register();
    void Unregister();
    void EmptySamples();
    float Interval() const;

    std::shared_ptr<State> state;
    std::string lastContent;
    std::string registeredContent;
    float lastPrecision = 0;
    float registeredStdDev = QRMarkerInfo::kNoStdDev;
    float width = 0;
    Pose estimate;
    Pose acceptedPose;
    std::vector<PoseResult> samples;
    int pointer = 0;
    int fails = 0;
    eng::Ref<eng::SceneObject> registeredObject;
};

}  // namespace QRHarbor
