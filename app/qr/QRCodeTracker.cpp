/*
 * Follows one QR code on screen by scanning at intervals, smoothing the poses found and keeping a
 * scene object at the result. Each Update first applies a finished scan, then may submit the next,
 * then eases the object toward the accepted pose. A result travels from the worker's callback
 * through state->pending to Continue and OnCode, which move the tracker between Searching,
 * Stabilizing and Registered. Start has to run before the first round, since it makes the worker
 * and sizes the sample buffer.
 */
#include "app/qr/QRCodeTracker.h"

#include <atomic>
#include <exception>
#include <set>

#include "app/qr/Helpers.h"
#include "app/qr/PNP.h"
#include "app/qr/PoseSmoothing.h"
#include "app/qr/QRCodeWidth.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/WorkerTask.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/render/Camera.h"

namespace QRHarbor {

namespace {
constexpr const char* kTag = "[QRCodeTracker] ";
constexpr float kEase = 0.2f;  // of the way to the accepted pose, each frame
}  // namespace

struct QRCodeTracker::State {
    std::unique_ptr<eng::WorkerTask<QRScanRound, QRScanRound::Output>> worker;
    // True from just before a round is submitted until its callback runs.
    std::atomic<bool> scanning{false};
    // Set by the scan callback; the next Update takes it out and runs it.
    std::function<void()> pending;
    double lastSearch = 0;
    double searchStart = 0;     // when the code being stabilized was detected
    double lastFoundReal = 0;   // unscaled seconds
    // Texts already warned about, so that a repeated problem does not fill the log. Scan geometry
    // problems go in with a leading newline, code contents as they are.
    std::set<std::string> reportedCodes;
    eng::PrefabLibrary templates;
};

QRCodeTracker::QRCodeTracker() : state(std::make_shared<State>()) {}
QRCodeTracker::~QRCodeTracker() = default;

void QRCodeTracker::VisitFields(eng::FieldVisitor& v) {
    v.Field(sizeDetermination, "sizeDetermination");
    v.Field(codeWidth, "codeWidth");
    v.Records(codeWidths, "codeWidths");
    v.Field(codeTemplate, "codeTemplate");
    v.Field(inversionAttempt, "inversionAttempt");
    v.Field(maxScanResolution, "maxScanResolution");
    v.Field(searchScanInterval, "searchScanInterval");
    v.Field(stabilizeScanInterval, "stabilizeScanInterval");
    v.Field(refineScanInterval, "refineScanInterval");
    v.Field(codeLossTimeout, "codeLossTimeout");
    v.Field(truncateTimeout, "truncateTimeout");
    v.Field(requiredPrecision, "requiredPrecision");
    v.Field(maxSamples, "maxSamples");
    v.Field(confidence, "confidence");
    v.Field(offsetDamping, "offsetDamping");
    v.Field(showLifecycleEvents, "showLifecycleEvents");
    v.Field(debugMode, "debugMode");
    Behaviour::VisitFields(v);
}

bool QRCodeTracker::Scanning() const { return state->scanning.load(); }

void QRCodeTracker::Start() {
    PNP::debugMode = false;
    state->worker =
        std::make_unique<eng::WorkerTask<QRScanRound, QRScanRound::Output>>(eng::Engine::Current(), QRScanRound::Run);
    EmptySamples();
}

// The pending continuation captures this, so it is dropped here along with the worker.
void QRCodeTracker::OnDestroy() {
    state->pending = nullptr;
    state->worker.reset();
}

float QRCodeTracker::Interval() const {
    switch (trackingState) {
        case QRTrackingState::Searching: return searchScanInterval;
        case QRTrackingState::Stabilizing: return stabilizeScanInterval;
        case QRTrackingState::Registered: return refineScanInterval;
    }
    return searchScanInterval;
}

// Keeps at least one slot even when maxSamples is 0 or negative, because OnCode takes pointer
// modulo the buffer's size. The fresh slots have weight 0, which smoothing skips.
void QRCodeTracker::EmptySamples() {
    samples.assign(static_cast<std::size_t>(std::max(1, maxSamples)), PoseResult{});
    pointer = 0;
}

void QRCodeTracker::Update() {
    if (state->pending) {
        // Moved out and cleared before the call, so a continuation that throws is not run again
        // next frame.
        auto continuation = std::move(state->pending);
        state->pending = nullptr;
        try {
            continuation();
        } catch (const std::exception& e) {
            eng::Log::Error("{}The scan result could not be applied: {}", kTag, eng::LogSafe(e.what(), QRHarbor::kCodeLogBytes));
        }
    }
    const double now = eng::Time::Seconds();
    // One round at a time. The time is noted before StartRound, so a round that cannot start also
    // waits a full interval before the next try.
    if (!state->scanning && !(state->worker && state->worker->Busy()) && now - state->lastSearch > Interval()) {
        state->lastSearch = now;
        StartRound();
    }
    if (trackingState == QRTrackingState::Registered)
        if (auto* object = registeredObject.Get()) {
            auto& t = object->GetTransform();
            // Closes a fifth of the remaining gap per frame: after 10 frames 0.8^10, about 11
            // percent, is left.
            t.SetPositionAndRotation(eng::Vector3::Lerp(t.Position(), acceptedPose.position, kEase),
                                     eng::Quaternion::Slerp(t.Rotation(), acceptedPose.rotation, kEase));
        }
}

void QRCodeTracker::StartRound() {
    const int w = eng::Platform::ScreenWidth(), h = eng::Platform::ScreenHeight();
    std::string problem;
    const auto geometry = QRScanRound::Reduce(AABB{0, 0, w, h}, w, h, maxScanResolution, problem);
    if (!geometry) {
        if (state->reportedCodes.insert("\n" + problem).second) eng::Log::Warning("{}No scan: {}", kTag, problem);
        return;
    }
    auto* camera = GetComponent<eng::Camera>();
    auto snapshot = QRScanRound::Snapshot(camera, *geometry);
    if (!snapshot) return;
    snapshot->tryInverted = inversionAttempt == InversionAttempt::Invert;
    snapshot->decoder = decoder;
    // Copied before the snapshot is moved into the worker. The result is later placed with the
    // camera as it was for this picture, not as it stands when the scan ends.
    const PinholeCamera roundCamera = snapshot->camera;
    const QRScanGeometry roundGeometry = *geometry;
    // Raised before Submit, so that the reset in the callback comes after it.
    state->scanning = true;
    state->worker->Submit(std::move(*snapshot), *this,
                          [this, roundCamera, roundGeometry](eng::WorkerResult<QRScanRound::Output> result) {
                              // Cleared before the error check, so a failed scan does not block
                              // later rounds.
                              state->scanning = false;
                              if (!result.value) {
                                  eng::Log::Warning("{}The scan failed: {}", kTag, eng::LogSafe(result.error, QRHarbor::kCodeLogBytes));
                                  return;
                              }
                              // Only stored here; Update runs it inside its try block, ahead of
                              // starting another round.
                              state->pending = [this, roundCamera, roundGeometry,
                                                results = std::move(result.value->report.results)] {
                                  Continue(roundCamera, roundGeometry, results);
                              };
                          });
}

// Applies one finished round. Only the first result is used; an empty round counts against the
// current state.
void QRCodeTracker::Continue(const PinholeCamera& camera, const QRScanGeometry& geometry,
                             const std::vector<QRScanResult>& results) {
    if (!results.empty()) {
        OnCode(camera, geometry, results.front());
        return;
    }
    switch (trackingState) {
        case QRTrackingState::Searching: break;
        case QRTrackingState::Stabilizing:
            // The count must exceed the limit, so it takes MAX_FAILS_UNTIL_SEARCH + 1 empty rounds
            // with no usable code between them, as OnCode sets the count back to 0.
            if (++fails > MAX_FAILS_UNTIL_SEARCH) {
                fails = 0;
                EmptySamples();
                trackingState = QRTrackingState::Searching;
                onStabilizeFailure.Invoke(lastContent);
            }
            break;
        case QRTrackingState::Registered:
            // Loss is judged by unscaled time since the last code of known width, and only when a
            // round finds nothing.
            if (eng::Time::UnscaledSeconds() - state->lastFoundReal > codeLossTimeout) {
                Unregister();
                EmptySamples();
                trackingState = QRTrackingState::Searching;
            }
            break;
    }
}

// Turns a decoded code into pose candidates, smooths them with those of earlier rounds and steps
// the tracking state.
void QRCodeTracker::OnCode(const PinholeCamera& camera, const QRScanGeometry& geometry, const QRScanResult& code) {
    std::string text = code.content;
    eng::Log::Info("Code found " + eng::LogSafe(text, QRHarbor::kCodeLogBytes));
    // Candidates of a different code must not be blended into this one's pose.
    if (text != lastContent) EmptySamples();
    lastContent = text;
    std::string problem;
    // Determine works on a copy, so text stays the content that is compared and reported.
    std::string widthText = text;
    const auto cw = QRCodeWidth::Determine(
        {sizeDetermination, codeWidth, &codeWidths, &getWidthDelegate, &getWidthAndOffsetDelegate}, widthText, problem);
    // Leaving here skips the update of lastFoundReal, so a code without a width does not prolong a
    // registration.
    if (!cw) {
        if (state->reportedCodes.size() < kMaxReportedCodes && state->reportedCodes.insert(text).second)
            eng::Log::Warning("{}The code {} is skipped: {}", kTag, eng::LogSafe(text, QRHarbor::kCodeLogBytes), eng::LogSafe(problem, QRHarbor::kCodeLogBytes));
        return;
    }
    width = cw->width;
    state->lastFoundReal = eng::Time::UnscaledSeconds();

    const auto correspondences = QRCodeWidth::Correspondences(geometry, code, width);
    const auto candidates =
        correspondences.empty() ? std::vector<PoseResult>{} : PNP::PNPoses(correspondences, width, camera, cw->offset);
    const float v =
        QRCodeWidth::PrecisionScale(*cw, sizeDetermination == SizeDeterminationMode::FunctionWithOffset, offsetDamping);
    if (samples.empty()) EmptySamples();
    for (const auto& candidate : candidates) {
        // A full ring overwrites its oldest candidate: with 5 slots, index 4 is followed by 0.
        samples[static_cast<std::size_t>(pointer)] = candidate;
        pointer = (pointer + 1) % static_cast<int>(samples.size());
    }
    const SmoothedPose smoothed = PoseSmoothing::SmoothedOptimized(samples, confidence);
    const float m = smoothed.spread;
    // A NaN spread means no slot is filled, and the smoothed pose is then just an empty slot's;
    // the previous estimate is kept.
    if (!std::isnan(m)) estimate = smoothed.pose;
    const float distance = eng::Vector3::Distance(smoothed.pose.position, acceptedPose.position);
    const float angle = PoseSmoothing::AngleDegrees(smoothed.pose.rotation, acceptedPose.rotation);
    // Forgets the accepted pose's spread when the samples scatter widely, or when a precise
    // estimate lies elsewhere, so the next test does not hold the new pose to the old record. With
    // v = 0.06, that is a spread over 0.12, or a shift over 0.01 or a turn over 10 degrees while m
    // / v is below requiredPrecision.
    if (m > 2 * v || ((distance > v / 6 || angle > 10) && m / v < requiredPrecision))
        registeredStdDev = QRMarkerInfo::kNoStdDev;
    // Only a tighter spread than the recorded one moves the target, so noisier estimates leave the
    // object alone. A NaN spread fails both tests.
    if (trackingState == QRTrackingState::Registered && m < registeredStdDev && m / v < requiredPrecision) {
        registeredStdDev = m;
        acceptedPose = smoothed.pose;
    }
    lastPrecision = m / v;

    const double now = eng::Time::Seconds();
    switch (trackingState) {
        case QRTrackingState::Searching:
            fails = 0;
            state->searchStart = now;
            trackingState = QRTrackingState::Stabilizing;
            onCodeDetected.Invoke(text);
            break;
        case QRTrackingState::Stabilizing:
            fails = 0;
            // Registers once the estimate is precise enough or, after truncateTimeout, with
            // whatever estimate there is. A NaN precision fails the first test and leaves only the
            // timeout. The last condition avoids a second object for the same content.
            if ((lastPrecision < requiredPrecision || now - state->searchStart > truncateTimeout) &&
                !(registeredObject && registeredContent == text))
                Register();
            break;
        case QRTrackingState::Registered:
            // Another code takes over: its candidates already fill the emptied buffer, so tracking
            // resumes at Stabilizing without raising onCodeDetected.
            if (text != registeredContent) {
                Unregister();
                trackingState = QRTrackingState::Stabilizing;
                state->searchStart = now;
            }
            break;
    }
}

// Creates the code's object beside this one, under the same parent or at the scene's root, and
// starts tracking it from the current estimate.
void QRCodeTracker::Register() {
    eng::SceneObject* parent = GetSceneObject().Parent();
    eng::Scene* scene = GetSceneObject().GetScene();
    eng::SceneObject* object = nullptr;
    if (codeTemplate) {
        eng::PrefabLibrary& library = templateLibrary ? *templateLibrary : state->templates;
        object = parent ? library.Instantiate(codeTemplate, *parent).root
                        : (scene ? library.Instantiate(codeTemplate, *scene).root : nullptr);
        if (!object) eng::Log::Warning("{}The code template made no object; an empty one is used", kTag);
    }
    // Serves both a missing template and one that made no object.
    if (!object) object = parent ? &parent->CreateChild("QRCode") : (scene ? &scene->CreateRoot("QRCode") : nullptr);
    // The state is still Stabilizing here, so a later round can try again.
    if (!object) return;
    auto& t = object->GetTransform();
    t.SetPositionAndRotation(estimate.position, estimate.rotation);
    // Content one unit wide comes out as wide as the code: a width of 0.1 gives a scale of 0.1.
    t.localScale = eng::Vector3(width, width, width);
    // The easing target starts at the object's own pose, so Update does not pull it away at once.
    acceptedPose = estimate;
    registeredObject = object;
    registeredContent = lastContent;
    // Set before the events, so handlers find the registration complete.
    trackingState = QRTrackingState::Registered;
    onCodeRegistered.Invoke(registeredContent, object);
    onPoseRegistered.Invoke(registeredContent, estimate);
}

// Ends the registration but leaves trackingState to the caller, which picks Searching or
// Stabilizing.
void QRCodeTracker::Unregister() {
    if (auto* object = registeredObject.Get()) {
        // Raised while the object still exists; a handler may destroy it, hence the IsAlive check
        // that follows.
        onCodeLost.Invoke();
        if (object->IsAlive()) eng::Destroy(*object);
    }
    registeredObject = nullptr;
    registeredContent.clear();
    registeredStdDev = QRMarkerInfo::kNoStdDev;
}

}  // namespace QRHarbor
