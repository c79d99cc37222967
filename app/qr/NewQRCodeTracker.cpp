/*
 * Drives QR tracking as a chain of steps spread over frames. Update starts a round in StartRound,
 * which hands a camera snapshot to the scan worker; its callback parks Prepare in the state's
 * pending slot, and a later Update runs it to find widths and submit a pose job. That job's
 * callback parks Continue, which merges the candidates into the marker table and activates codes
 * that are precise enough. The shared State carries the generation number that both callbacks and
 * both continuations compare, so work begun before a Reset is dropped. Removals are queued as keys
 * and carried out at the end of Update.
 */
#include "app/qr/NewQRCodeTracker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <utility>

#include "app/qr/CodePoseEstimator.h"
#include "app/qr/Helpers.h"
#include "app/qr/PNP.h"
#include "app/qr/QRCodeWidth.h"
#include "app/qr/PoseSmoothing.h"
#include "app/qr/QRScanner.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/WorkerTask.h"
#include "engine/image/Image.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARCameraManager.h"

namespace QRHarbor {

namespace {

constexpr const char* kTrackerTag = "[QRTracker] ";

// Searches the roots of `own` first, so a component in the tracker's own scene wins over one in
// another loaded scene. The first hit in root order is returned, null when there is none; a null
// `own` just skips the first pass.
template <class T>
T* FindInScenes(eng::Scene* own) {
    auto search = [](eng::Scene& scene) -> T* {
        for (std::size_t i = 0; i < scene.RootCount(); ++i)
            if (auto* found = scene.Root(i).GetComponentInChildren<T>(true)) return found;
        return nullptr;
    };
    if (own)
        if (auto* found = search(*own)) return found;
    for (auto* scene : eng::Engine::Current().Scenes().LoadedScenes())
        if (scene && scene != own)
            if (auto* found = search(*scene)) return found;
    return nullptr;
}

}  // namespace

// One located code of a round: what the main thread found for it (width, correspondences), then
// its pose candidates from the worker.
struct NewQRCodeTracker::LocatedCode {
    std::string text;  // the full decoded text
    std::string key;   // its cleared content
    QRCodeWidth width;
    std::vector<Sample> correspondences;
    std::vector<PoseResult> candidates;
};

// Goes to the pose worker and comes back as its result, so the texts, keys and widths found on the
// main thread return together with the candidates.
struct NewQRCodeTracker::PoseJob {
    PinholeCamera camera;
    std::vector<LocatedCode> codes;
};

// Works only on the job it is given and touches no tracker state. The stop token is not read, so a
// solve that has begun runs to its end. A code without correspondences keeps an empty candidate
// list.
NewQRCodeTracker::PoseJob NewQRCodeTracker::SolvePoses(PoseJob job, std::stop_token) {
    // The three-point candidates where they are found, else the fit of all samples, so that a code
    // the strict check rejects (a lens, a bent sheet, noisy module centres) still gets a pose.
    for (auto& code : job.codes)
        if (!code.correspondences.empty())
            code.candidates =
                CodePoseEstimator::Estimate(code.correspondences, code.width.width, job.camera, code.width.offset)
                    .candidates;
    return job;
}

// What a round must remember from its start. It is copied into each callback, since the tracker's
// settings, camera and generation may have changed by the time the result arrives.
struct NewQRCodeTracker::Round {
    bool search = false;
    PinholeCamera camera;
    QRScanGeometry geometry;
    std::uint64_t generation = 0;
};

struct NewQRCodeTracker::State {
    std::unique_ptr<eng::WorkerTask<QRScanRound, QRScanRound::Output>> worker;
    std::unique_ptr<eng::WorkerTask<PoseJob, PoseJob>> poseWorker;
    // Raised by Reset: a round of an older generation lands on a table it was not meant for.
    std::uint64_t generation = 0;
    // True from the scan's submission until the pose job lands, including the wait for Prepare
    // between the two, when both workers are idle but the round is not over.
    std::atomic<bool> scanning{false};
    std::function<void()> pending;  // the continuation of a finished round
    // At most one continuation waits here. Update runs it, so results are applied at a fixed point
    // of the frame and not inside a worker callback.
    float lastSearch = 0;
    double loadTime = 0;
    // Keys to drop, queued by the timeouts, the distance check and the anchor events. They are
    // only collected there because those places are iterating the table; one key may be queued
    // several times.
    std::vector<std::string> destroyMarkers;
    // The manager the handler is really attached to, kept apart from `anchorManager` because that
    // public field can be changed at any time.
    eng::Ref<eng::ARAnchorManager> subscribedAnchors;
    eng::EventHandlerId anchorsHandler = 0;
    eng::PrefabLibrary templates;
    std::set<std::string> reportedCodes;  // width problems, once per code
    std::string reportedSettings;         // the last settings problem, once until it changes
    std::string reportedScanProblems;     // the last round's decoder problems
    std::shared_ptr<const eng::Image> lastScanImage;
    std::optional<PinholeCamera> lastScanCamera;
};

NewQRCodeTracker::NewQRCodeTracker() : state(std::make_shared<State>()) {}
NewQRCodeTracker::~NewQRCodeTracker() = default;

// The two width delegates and `templateLibrary` are not visited, so they have to be set by code.
void NewQRCodeTracker::VisitFields(eng::FieldVisitor& v) {
    v.Field(scanningEnabled, "scanningEnabled");
    v.Field(sizeDetermination, "sizeDetermination");
    v.Field(codeWidth, "codeWidth");
    v.Records(codeWidths, "codeWidths");
    v.Field(codeTemplate, "codeTemplate");
    v.Field(inversionAttempt, "inversionAttempt");
    v.Field(maxScanResolution, "maxScanResolution");
    v.Field(scanPixelWidth, "scanPixelWidth");
    v.Field(searchScanInterval, "searchScanInterval");
    v.Field(stabilizeScanInterval, "stabilizeScanInterval");
    v.Field(trackPassivelyTimeout, "trackPassivelyTimeout");
    v.Field(removeMarkerTimeout, "removeMarkerTimeout");
    v.Field(maxSamples, "maxSamples");
    v.Field(requiredPrecision, "requiredPrecision");
    v.Field(removeAfterDistance, "removeAfterDistance");
    v.Field(sourceCamera, "sourceCamera");
    v.Field(anchorManager, "anchorManager");
    v.Field(restrictY, "restrictY");
    v.Field(offsetDamping, "offsetDamping");
    v.Field(debugMode, "debugMode");
    Behaviour::VisitFields(v);
}

// Subtracts in double and narrows afterwards. Near 100000 s neighbouring floats are about 0.008 s
// apart, so narrowing the engine time first would blur the short intervals compared here.
float NewQRCodeTracker::Now() const { return static_cast<float>(eng::Time::Seconds() - state->loadTime); }

bool NewQRCodeTracker::Scanning() const { return state->scanning.load(); }

std::shared_ptr<const eng::Image> NewQRCodeTracker::LastScanImage() const { return state->lastScanImage; }
std::optional<PinholeCamera> NewQRCodeTracker::LastScanCamera() const { return state->lastScanCamera; }

void NewQRCodeTracker::Awake() { state->loadTime = eng::Time::Seconds(); }

void NewQRCodeTracker::Start() {
    PNP::debugMode = false;
    FindSceneServices();
    state->worker =
        std::make_unique<eng::WorkerTask<QRScanRound, QRScanRound::Output>>(eng::Engine::Current(), QRScanRound::Run);
    state->poseWorker = std::make_unique<eng::WorkerTask<PoseJob, PoseJob>>(eng::Engine::Current(), SolvePoses);
    Reset();
}

// References that are already set are kept. The anchor subscription follows `anchorManager`: when
// the manager differs from the subscribed one, the old handler is removed first, so that one
// manager at a time reports to this tracker.
void NewQRCodeTracker::FindSceneServices() {
    eng::Scene* scene = GetSceneObject().GetScene();
    if (!sourceCamera)
        if (auto* manager = FindInScenes<eng::ARCameraManager>(scene))
            sourceCamera = manager->GetComponent<eng::Camera>();
    if (!anchorManager) anchorManager = FindInScenes<eng::ARAnchorManager>(scene);
    if (auto* anchors = anchorManager.Get(); anchors && state->subscribedAnchors != anchors) {
        if (auto* old = state->subscribedAnchors.Get()) old->anchorsChanged.Remove(state->anchorsHandler);
        state->anchorsHandler =
            anchors->anchorsChanged.Add(*this, [this](const eng::ARAnchorsChangedEventArgs& args) { OnAnchorsChanged(args); });
        state->subscribedAnchors = anchors;
    }
}

void NewQRCodeTracker::OnDestroy() {
    if (auto* anchors = state->subscribedAnchors.Get()) anchors->anchorsChanged.Remove(state->anchorsHandler);
    // The continuation captures `this`, so it is dropped along with the workers whose callbacks
    // could set it.
    state->pending = nullptr;
    state->worker.reset();  // joins a decode still running; its result never comes
    state->poseWorker.reset();
}

// Raising the generation is what invalidates work in flight; the worker itself is not interrupted.
// Clearing `scanning` here matters because the stale callbacks return before they would clear it.
// Codes without a usable width are warned about again afterwards.
void NewQRCodeTracker::Reset() {
    activeQRCodes = {};
    trackingState = QRTrackingState::Searching;
    state->scanning = false;
    state->pending = nullptr;
    ++state->generation;
    state->destroyMarkers.clear();
    state->reportedCodes.clear();
}

// A finished round is applied even while `scanningEnabled` is false. The rest stops then: no new
// rounds, no timeouts, no object updates and no removals until it is set again.
void NewQRCodeTracker::Update() {
    if (state->pending) {
        // Taken out of the slot before the call, because the continuation can reach a listener
        // that calls Reset, and that would destroy the function while it runs. A moved-from
        // std::function has an unspecified value, hence the explicit null.
        auto continuation = std::move(state->pending);
        state->pending = nullptr;
        try {
            continuation();
        } catch (const std::exception& e) {
            eng::Log::Error("{}The scan result could not be applied: {}", kTrackerTag,
                            eng::LogSafe(e.what(), QRHarbor::kCodeLogBytes));
        }
    }
    if (!scanningEnabled) return;

    // A round dropped by Reset may still run on the worker: the next waits for it, so that at most
    // one decode is in flight.
    const bool workerIdle =
        (!state->worker || !state->worker->Busy()) && (!state->poseWorker || !state->poseWorker->Busy());
    // `scanning` covers the gap between the two workers, the idle test covers a stale job after
    // Reset; neither is enough alone. Timeouts are checked only here, so no code ages out while a
    // round that may have seen it is still open.
    if (!state->scanning && workerIdle) {
        UpdateTimeouts();
        const float now = Now();
        // Both kinds of round share `lastSearch`, and it is set before StartRound, so a start that
        // fails also waits out the interval. As it begins at 0, the first search at the default
        // 0.5 s starts once Now() exceeds 0.5.
        if (trackingState == QRTrackingState::Registered && now - state->lastSearch > stabilizeScanInterval) {
            state->lastSearch = now;
            StartRound(false);
        } else if (trackingState == QRTrackingState::Searching && now - state->lastSearch > searchScanInterval) {
            state->lastSearch = now;
            StartRound(true);
        }
    }
    UpdateObjects();
    RemoveCollected();
}

// With the defaults, a code last found at 5 s turns passive after 7 s and is queued for removal
// after 15 s. Once no marker is active the state falls back to Searching, even if passive markers
// remain in the table.
void NewQRCodeTracker::UpdateTimeouts() {
    const float now = Now();
    bool anyActive = false;
    for (auto& [key, marker] : activeQRCodes) {
        if (now - marker.lastFoundTime > trackPassivelyTimeout && marker.activelyTracked) {
            marker.activelyTracked = false;
            if (auto* object = marker.object.Get())
                if (auto* anchors = anchorManager.Get()) marker.anchor = anchors->AddAnchor(*object);
        }
        if (now - marker.lastFoundTime > removeMarkerTimeout) state->destroyMarkers.push_back(key);
        anyActive = anyActive || marker.activelyTracked;
    }
    if (!anyActive) trackingState = QRTrackingState::Searching;
}

// Writes the marker's pose and size to its object on each enabled frame, so a change made directly
// to the object lasts only until the next one; move `marker.pose` instead. Objects further from
// the camera than `removeAfterDistance` are queued, and RemoveCollected drops them in the same
// frame.
void NewQRCodeTracker::UpdateObjects() {
    auto* camera = sourceCamera.Get();
    for (auto& [key, marker] : activeQRCodes) {
        auto* object = marker.object.Get();
        if (!object) continue;
        auto& t = object->GetTransform();
        t.SetPositionAndRotation(marker.pose.position, marker.pose.rotation);
        t.localScale = eng::Vector3(marker.width, marker.width, marker.width);
        if (camera && eng::Vector3::Distance(t.Position(), camera->GetSceneObject().GetTransform().Position()) >
                          removeAfterDistance)
            state->destroyMarkers.push_back(key);
    }
}

void NewQRCodeTracker::RemoveCollected() {
    // The list is moved out first: removal runs listeners and destroys objects, and keys queued
    // meanwhile wait for the next pass and do not disturb this loop.
    auto keys = std::move(state->destroyMarkers);
    state->destroyMarkers.clear();
    std::set<std::string> done;
    for (const auto& key : keys)
        if (done.insert(key).second) RemoveMarker(key);
}

// An unknown key is ignored, and a marker that never got an object goes without an event.
void NewQRCodeTracker::RemoveMarker(const std::string& key) {
    auto it = activeQRCodes.find(key);
    if (it == activeQRCodes.end()) return;
    const std::uint64_t generation = state->generation;
    if (auto* object = it->second.object.Get()) {
        // Copied because a listener may reset the table, and the marker's own string would go with
        // it.
        const std::string content = it->second.content;
        eng::Log::Info("{}Code lost: {}", kTrackerTag, eng::LogSafe(content, QRHarbor::kCodeLogBytes));
        onCodeLost.Invoke(content, object);
        if (object->IsAlive()) eng::Destroy(*object);
    }
    // A listener may have reset the table meanwhile.
    if (generation == state->generation) activeQRCodes.erase(key);
}

// An updated anchor that is no longer tracking costs the marker on the same scene object. For
// removals the arguments are only a trigger: a marker is lost when its own anchor reference
// dangles, which is why TrackActively clears that reference before it destroys an anchor on
// purpose.
void NewQRCodeTracker::OnAnchorsChanged(const eng::ARAnchorsChangedEventArgs& args) {
    for (const auto& ref : args.updated) {
        auto* anchor = ref.Get();
        if (!anchor || anchor->trackingState == eng::TrackingState::Tracking) continue;
        for (const auto& [key, marker] : activeQRCodes)
            if (marker.object && marker.object.Get() == &anchor->GetSceneObject()) state->destroyMarkers.push_back(key);
    }
    if (args.removed.empty()) return;
    for (const auto& [key, marker] : activeQRCodes)
        if (marker.anchor.IsDangling()) state->destroyMarkers.push_back(key);
}

std::optional<QRScanGeometry> NewQRCodeTracker::ScanGeometry(int screenW, int screenH, int& scanPixelWidth,
                                                             float maxScanResolution, std::string& problem) {
    // Written as a negated test so that NaN and infinity are refused too.
    if (!(std::isfinite(maxScanResolution) && maxScanResolution > 0)) {
        problem = fmt::format("maxScanResolution must be above 0, not {}", maxScanResolution);
        return std::nullopt;
    }
    if (scanPixelWidth <= 0) {
        problem = fmt::format("scanPixelWidth must be above 0, not {}", scanPixelWidth);
        return std::nullopt;
    }
    if (screenW <= 0 || screenH <= 0) {
        problem = fmt::format("the screen has no pixels ({} x {})", screenW, screenH);
        return std::nullopt;
    }
    // The parameter is changed only after all three checks have passed, but before Reduce, which
    // may still give nothing.
    scanPixelWidth = std::clamp(scanPixelWidth, 0, std::min(screenW, screenH));
    const int s = scanPixelWidth;
    // Halves are integers: on 1080 x 2340 with s = 1000 the area runs from (40, 670) to (1040,
    // 1670). An odd s loses one pixel, as 1001 / 2 * 2 is 1000.
    const AABB area{screenW / 2 - s / 2, screenH / 2 - s / 2, s / 2 + screenW / 2, s / 2 + screenH / 2};
    return QRScanRound::Reduce(area, screenW, screenH, maxScanResolution, problem);
}

eng::Vector2 NewQRCodeTracker::ScanPixelToScreen(const QRScanGeometry& g, Point image) {
    return QRScanRound::ToScreen(g, image);
}

void NewQRCodeTracker::StartRound(bool search) {
    std::string problem;
    // A copy, since ScanGeometry may clamp it and then fail. On success the clamped value replaces
    // the field and stays there, even if the screen grows later.
    int width = scanPixelWidth;
    auto geometry = ScanGeometry(eng::Platform::ScreenWidth(), eng::Platform::ScreenHeight(), width, maxScanResolution,
                                 problem);
    if (geometry) scanPixelWidth = width;
    if (!geometry) {
        // Warned when the text differs from the last one. A round with good settings clears it, so
        // the same problem is reported again if it returns.
        if (problem != state->reportedSettings) eng::Log::Warning("{}No scan: {}", kTrackerTag, problem);
        state->reportedSettings = problem;
        return;
    }
    state->reportedSettings.clear();

    auto snapshot = QRScanRound::Snapshot(sourceCamera.Get(), *geometry);
    if (!snapshot) return;  // no camera image yet
    snapshot->tryInverted = inversionAttempt == InversionAttempt::Invert;
    snapshot->keepImage = debugMode;
    snapshot->decoder = decoder;
    Round round;
    round.search = search;
    round.geometry = *geometry;
    round.generation = state->generation;
    round.camera = snapshot->camera;
    state->lastScanCamera = round.camera;
    const bool keep = debugMode;
    state->scanning = true;
    // The callback outlives this call, so `round` and `keep` are captured by value; `keep` stays
    // what it was when the snapshot was told to keep its image.
    state->worker->Submit(std::move(*snapshot), *this, [this, round, keep](eng::WorkerResult<QRScanRound::Output> result) {
        if (round.generation != state->generation) return;  // reset since: the result is stale
        if (!result.value) {
            state->scanning = false;
            eng::Log::Warning("{}The scan failed: {}", kTrackerTag,
                              eng::LogSafe(result.error, QRHarbor::kCodeLogBytes));
            return;
        }
        std::string problems;
        for (const auto& p : result.value->report.problems) problems += p + "\n";
        // Compares the whole list with that of the previous round, so a lasting problem is logged
        // once and a changed set is logged in full.
        if (problems != state->reportedScanProblems)
            for (const auto& p : result.value->report.problems) eng::Log::Warning("[QRScan] {}", p);
        state->reportedScanProblems = std::move(problems);
        if (keep) state->lastScanImage = result.value->scanned;
        // `scanning` stays true here: the round goes on in Prepare and ends with the pose job.
        state->pending = [this, round, results = std::move(result.value->report.results)] { Prepare(round, results); };
    });
}

// Gives nothing when the code has no usable width. The warning set is limited to kMaxReportedCodes
// keys, which bounds memory and log when many different codes fail; past that limit codes are
// skipped silently until Reset.
std::optional<QRCodeWidth> NewQRCodeTracker::DetermineWidth(std::string& text, const std::string& key) {
    std::string problem;
    auto width = QRCodeWidth::Determine(
        {sizeDetermination, codeWidth, &codeWidths, &getWidthDelegate, &getWidthAndOffsetDelegate}, text, problem);
    if (width) return width;
    if (state->reportedCodes.size() < kMaxReportedCodes && state->reportedCodes.insert(key).second)
        eng::Log::Warning("{}The code {} is skipped: {}", kTrackerTag, eng::LogSafe(text, QRHarbor::kCodeLogBytes),
                          eng::LogSafe(problem, QRHarbor::kCodeLogBytes));
    return std::nullopt;
}

void NewQRCodeTracker::Prepare(const Round& round, const std::vector<QRScanResult>& results) {
    if (round.generation != state->generation) return;
    // Takes the camera as it was in the snapshot, not as it is now: the samples belong to that
    // image, and the device may have moved since.
    PoseJob job{round.camera, {}};
    for (const auto& located : results) {
        LocatedCode code;
        code.text = located.content;
        code.key = Helpers::GetClearContent(code.text);
        // DetermineWidth takes the text by reference, so it gets a copy and `code.text` stays as
        // decoded.
        std::string text = located.content;
        auto width = DetermineWidth(text, code.key);
        if (!width) continue;
        code.width = *width;
        code.correspondences = QRCodeWidth::Correspondences(round.geometry, located, width->width);
        job.codes.push_back(std::move(code));
    }
    // Also reached when each code was skipped for its width. No pose callback will follow, so
    // `scanning` has to be cleared here or no further round would start.
    if (job.codes.empty()) {  // nothing found: nothing changes
        state->scanning = false;
        return;
    }
    // The pose candidates are the heavy part of a round: they are solved on the worker too.
    state->poseWorker->Submit(std::move(job), *this, [this, round](eng::WorkerResult<PoseJob> result) {
        if (round.generation != state->generation) return;
        state->scanning = false;
        if (!result.value) {
            eng::Log::Warning("{}The poses could not be solved: {}", kTrackerTag,
                              eng::LogSafe(result.error, QRHarbor::kCodeLogBytes));
            return;
        }
        state->pending = [this, round, codes = std::move(result.value->codes)] { Continue(round, codes); };
    });
}

// Works in two passes. The first feeds the candidates to the markers and calls no listener, so
// pointers into the table hold; the second adds new markers and activates them, which can run
// listeners.
void NewQRCodeTracker::Continue(const Round& round, const std::vector<LocatedCode>& codes) {
    if (round.generation != state->generation) return;
    const float now = Now();
    // Codes first seen in this round, added to the table below; each key gets one marker however
    // often it appears in the round.
    std::map<std::string, QRMarkerInfo> fresh;
    std::vector<std::string> found;
    for (const auto& code : codes) {
        QRMarkerInfo* marker = nullptr;
        if (auto it = activeQRCodes.find(code.key); it != activeQRCodes.end()) marker = &it->second;
        else marker = &fresh.try_emplace(code.key, code.text, maxSamples).first->second;
        const bool firstThisRound = std::find(found.begin(), found.end(), code.key) == found.end();
        marker->lastFoundTime = now;
        // A marker that is not active starts from a reset ring in each round, so it has to become
        // precise within one round. Only the first sighting resets: a second code with the same
        // key adds to the ring and does not wipe the first one's samples.
        if (firstThisRound && !marker->activelyTracked) marker->ResetSamples();
        UpdateQRCode(*marker, code);
        if (firstThisRound) found.push_back(code.key);
    }
    if (found.empty()) return;
    for (const auto& key : found) {
        if (round.generation != state->generation) return;  // a listener reset the tracker
        // Looked up again for each key, because a listener called for an earlier key may have
        // changed the table.
        auto it = activeQRCodes.find(key);
        if (it == activeQRCodes.end()) {
            auto f = fresh.find(key);
            if (f == fresh.end()) continue;
            it = activeQRCodes.emplace(key, std::move(f->second)).first;
        } else if (it->second.activelyTracked) continue;
        // New markers enter the table whether or not they pass this test; those that fail stay
        // without an object until a later round or the timeout.
        if (it->second.lastPrecision < requiredPrecision) TrackActively(key);
    }
    // Set even if no code was precise enough. In that case UpdateTimeouts finds no active marker
    // and returns the state to Searching.
    if (round.search && round.generation == state->generation) trackingState = QRTrackingState::Registered;
}

// Adds the round's candidates to the marker's ring, smooths the whole ring and decides whether the
// result replaces the accepted pose. The spread is judged relative to `v`, the scale for this
// code's width, so `requiredPrecision` is a ratio and not a length.
void NewQRCodeTracker::UpdateQRCode(QRMarkerInfo& marker, const LocatedCode& code) {
    const QRCodeWidth& cw = code.width;
    const float width = cw.width;
    marker.width = width;
    const auto& candidates = code.candidates;
    const float v = QRCodeWidth::PrecisionScale(
        cw, sizeDetermination == SizeDeterminationMode::FunctionWithOffset, offsetDamping);
    if (marker.samples.empty()) marker.ResetSamples();
    const int ring = static_cast<int>(marker.samples.size());
    for (auto candidate : candidates) {
        // Turns the candidate by the rotation that takes its up axis onto the world's, which
        // removes the tilt. The loop variable is a copy, so the round's candidates stay unchanged.
        if (restrictY)
            candidate.pose.rotation =
                eng::Quaternion::FromToRotation(candidate.pose.Up(), eng::Vector3::Up) * candidate.pose.rotation;
        marker.samples[static_cast<std::size_t>(marker.pointer)] = candidate;
        // Overwrites the oldest entry once the ring is full: with 40 samples, position 39 is
        // followed by 0.
        marker.pointer = (marker.pointer + 1) % ring;
    }
    const SmoothedPose smoothed = PoseSmoothing::SmoothedOptimized(marker.samples);
    const float m = smoothed.spread;
    const float distance = eng::Vector3::Distance(smoothed.pose.position, marker.pose.position);
    const float angle = PoseSmoothing::AngleDegrees(smoothed.pose.rotation, marker.pose.rotation);
    // Drops the accepted spread when it should no longer hold back a new pose: the samples scatter
    // widely, or they agree on a pose that has moved. With v = 0.006 and a required precision of
    // 1.5, a spread of 0.0075 (ratio 1.25) at 0.002 from the old pose exceeds v / 6 = 0.001 and
    // counts as moved.
    if (m > 2 * v || ((distance > v / 6 || angle > 10) && m / v < requiredPrecision))
        marker.registeredStdDev = QRMarkerInfo::kNoStdDev;
    // For a code at rest only a tighter spread than the accepted one replaces the pose, which
    // keeps it from jittering. A spread of 0.013 with v = 0.006 has ratio 2.17, so at 1.5 the old
    // pose stays although its spread was dropped above.
    if (m < marker.registeredStdDev && m / v < requiredPrecision) {
        marker.registeredStdDev = m;
        marker.pose = smoothed.pose;
    }
    // Stored even when the pose was not taken; Continue reads it to decide on activation.
    marker.lastPrecision = m / v;
}

// Makes a marker active, either by taking back the object of a passive one or by creating an
// object. Only creation raises onCodeRegistered, so a code that returns before its removal is not
// announced twice.
void NewQRCodeTracker::TrackActively(const std::string& key) {
    auto it = activeQRCodes.find(key);
    if (it == activeQRCodes.end()) return;
    QRMarkerInfo& marker = it->second;
    eng::SceneObject* object = marker.object.Get();
    bool created = false;
    if (object) {
        // Not the anchor's loss: the code is scanned again.
        marker.anchor.Reset();
        if (auto* anchor = object->GetComponent<eng::ARAnchor>()) eng::Destroy(*anchor);
        object->SetParent(&GetSceneObject(), true);
    } else {
        if (codeTemplate) {
            // Without a library from outside, the template is built from the tracker's own one in
            // State.
            eng::PrefabLibrary& library = templateLibrary ? *templateLibrary : state->templates;
            object = library.Instantiate(codeTemplate, GetSceneObject()).root;
            if (!object) eng::Log::Warning("{}The code template made no object; an empty one is used", kTrackerTag);
        }
        if (!object) object = &GetSceneObject().CreateChild("QRCode");
        marker.object = object;
        created = true;
    }
    auto& t = object->GetTransform();
    t.SetPositionAndRotation(marker.pose.position, marker.pose.rotation);
    t.localScale = eng::Vector3(marker.width, marker.width, marker.width);
    marker.activelyTracked = true;
    // From here the ring gathers samples across rounds, because Continue resets it only for
    // markers that are not active.
    marker.ResetSamples();
    if (created) {
        // The event comes last and gets a copy of the content: a listener may call Reset, after
        // which `marker` and `it` refer to nothing.
        const std::string content = marker.content;
        eng::Log::Info("{}Code registered: {}", kTrackerTag, eng::LogSafe(content, QRHarbor::kCodeLogBytes));
        onCodeRegistered.Invoke(content, object);
    }
}

}  // namespace QRHarbor
