#include "app/qr/NewQRCodeTracker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <utility>

#include "app/qr/Helpers.h"
#include "app/qr/PNP.h"
#include "app/qr/PoseSmoothing.h"
#include "app/qr/QRScanner.h"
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
#include "engine/xr/CameraImageMapping.h"
#include "engine/xr/CameraImageRenderer.h"

namespace QRHarbor {

namespace {

constexpr const char* kTag = "[QRTracker] ";
// Codes whose width problem was reported, kept until Reset; beyond this many no more are added.
constexpr std::size_t kMaxReportedCodes = 256;

// What a round hands the worker: the frame's image (shared, never written), how the screen shows
// it, and the part of the screen to render.
struct RoundInput {
    std::shared_ptr<const eng::Image> image;
    eng::CameraImageMapping mapping;
    QRScanGeometry geometry;
    bool tryInverted = false;
    bool keepImage = false;  // debug mode
};

struct RoundOutput {
    QRScanReport report;
    std::shared_ptr<const eng::Image> scanned;  // the decoder's image, kept in debug mode
};

RoundOutput RunRound(RoundInput input, std::stop_token) {
    RoundOutput out;
    const auto& g = input.geometry;
    auto image = std::make_shared<eng::Image>(eng::CameraImageRenderer::RenderScreenBox(
        *input.image, input.mapping, g.targetWidth, g.targetHeight, g.box.x, g.box.y, g.box.w(), g.box.h()));
    out.report = QRScanner::ScanDetailed(image->Empty() ? nullptr : image->Pixels().data(), image->Width(),
                                         image->Height(), input.tryInverted);
    if (input.keepImage) out.scanned = std::move(image);
    return out;
}

Pose ToPose(const eng::Pose& p) { return Pose{p.position, p.rotation}; }

bool Finite(const Pose& p) {
    const auto& v = p.position;
    const auto& q = p.rotation;
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(q.x) &&
           std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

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

struct NewQRCodeTracker::Round {
    bool search = false;
    PinholeCamera camera;
    QRScanGeometry geometry;
    std::uint64_t generation = 0;
};

struct NewQRCodeTracker::CodeWidth {
    float width = 0;
    Pose offset;
};

struct NewQRCodeTracker::State {
    std::unique_ptr<eng::WorkerTask<RoundInput, RoundOutput>> worker;
    // Raised by Reset: a round of an older generation lands on a table it was not meant for.
    std::uint64_t generation = 0;
    std::atomic<bool> scanning{false};
    std::function<void()> pending;  // the continuation of a finished round
    float lastSearch = 0;
    double loadTime = 0;
    std::vector<std::string> destroyMarkers;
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

float NewQRCodeTracker::Now() const { return static_cast<float>(eng::Time::Seconds() - state->loadTime); }

bool NewQRCodeTracker::Scanning() const { return state->scanning.load(); }

std::shared_ptr<const eng::Image> NewQRCodeTracker::LastScanImage() const { return state->lastScanImage; }
std::optional<PinholeCamera> NewQRCodeTracker::LastScanCamera() const { return state->lastScanCamera; }

void NewQRCodeTracker::Awake() { state->loadTime = eng::Time::Seconds(); }

void NewQRCodeTracker::Start() {
    PNP::debugMode = false;
    FindSceneServices();
    state->worker = std::make_unique<eng::WorkerTask<RoundInput, RoundOutput>>(eng::Engine::Current(), RunRound);
    Reset();
}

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
    state->pending = nullptr;
    state->worker.reset();  // joins a decode still running; its result never comes
}

void NewQRCodeTracker::Reset() {
    activeQRCodes = {};
    trackingState = QRTrackingState::Searching;
    state->scanning = false;
    state->pending = nullptr;
    ++state->generation;
    state->destroyMarkers.clear();
    state->reportedCodes.clear();
}

void NewQRCodeTracker::Update() {
    if (state->pending) {
        auto continuation = std::move(state->pending);
        state->pending = nullptr;
        try {
            continuation();
        } catch (const std::exception& e) {
            eng::Log::Error("{}The scan result could not be applied: {}", kTag, Helpers::ForLog(e.what()));
        }
    }
    if (!scanningEnabled) return;

    // A round dropped by Reset may still run on the worker: the next waits for it, so that at most
    // one decode is in flight.
    const bool workerIdle = !state->worker || !state->worker->Busy();
    if (!state->scanning && workerIdle) {
        UpdateTimeouts();
        const float now = Now();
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
    auto keys = std::move(state->destroyMarkers);
    state->destroyMarkers.clear();
    std::set<std::string> done;
    for (const auto& key : keys)
        if (done.insert(key).second) RemoveMarker(key);
}

void NewQRCodeTracker::RemoveMarker(const std::string& key) {
    auto it = activeQRCodes.find(key);
    if (it == activeQRCodes.end()) return;
    const std::uint64_t generation = state->generation;
    if (auto* object = it->second.object.Get()) {
        const std::string content = it->second.content;
        eng::Log::Info("{}Code lost: {}", kTag, Helpers::ForLog(content));
        onCodeLost.Invoke(content, object);
        if (object->IsAlive()) eng::Destroy(*object);
    }
    // A listener may have reset the table meanwhile.
    if (generation == state->generation) activeQRCodes.erase(key);
}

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
    scanPixelWidth = std::clamp(scanPixelWidth, 0, std::min(screenW, screenH));
    const int s = scanPixelWidth;
    QRScanGeometry g;
    g.area = AABB{screenW / 2 - s / 2, screenH / 2 - s / 2, s / 2 + screenW / 2, s / 2 + screenH / 2};
    const double pixels = static_cast<double>(g.area.w()) * g.area.h();
    g.factor = static_cast<float>(std::max(std::sqrt(pixels / maxScanResolution), 1.0));
    g.box = g.area / g.factor;
    g.area = g.box * g.factor;
    if (g.box.y2 <= 0 || g.box.w() <= 0 || g.box.h() <= 0) {
        problem = "the scanned square is empty";
        return std::nullopt;
    }
    const float r = static_cast<float>(g.area.y2) / static_cast<float>(g.box.y2);
    g.targetWidth = static_cast<int>(static_cast<float>(screenW) / r);
    g.targetHeight = static_cast<int>(static_cast<float>(screenH) / r);
    return g;
}

eng::Vector2 NewQRCodeTracker::ScanPixelToScreen(const QRScanGeometry& g, Point image) {
    const double f = g.factor;
    return eng::Vector2{static_cast<float>(image.x * f + g.area.x),
                        static_cast<float>(g.area.y + g.area.h() - image.y * f)};
}

void NewQRCodeTracker::StartRound(bool search) {
    std::string problem;
    int width = scanPixelWidth;
    auto geometry = ScanGeometry(eng::Platform::ScreenWidth(), eng::Platform::ScreenHeight(), width, maxScanResolution,
                                 problem);
    if (geometry) scanPixelWidth = width;
    if (!geometry) {
        if (problem != state->reportedSettings) eng::Log::Warning("{}No scan: {}", kTag, problem);
        state->reportedSettings = problem;
        return;
    }
    state->reportedSettings.clear();

    auto* camera = sourceCamera.Get();
    auto* manager = camera ? camera->GetComponent<eng::ARCameraManager>() : nullptr;
    if (!manager || !manager->LatestFrame()) return;  // no camera image yet
    const eng::CameraFrame& frame = *manager->LatestFrame();
    if (!frame.image || frame.image->Empty() || !frame.intrinsics.Valid() ||
        frame.image->Width() != frame.intrinsics.width || frame.image->Height() != frame.intrinsics.height)
        return;

    const int screenW = eng::Platform::ScreenWidth(), screenH = eng::Platform::ScreenHeight();
    const auto mapping = eng::CameraImageMapping::AspectFill(screenW, screenH, frame.image->Width(), frame.image->Height());
    const eng::ScreenLens lens = mapping.Lens(frame.intrinsics);
    Round round;
    round.search = search;
    round.geometry = *geometry;
    round.generation = state->generation;
    round.camera.pose = ToPose(frame.pose);
    round.camera.width = screenW;
    round.camera.height = screenH;
    round.camera.fx = lens.fx;
    round.camera.fy = lens.fy;
    round.camera.cx = lens.cx;
    round.camera.cy = lens.cy;
    state->lastScanCamera = round.camera;

    const bool keep = debugMode;
    RoundInput input{frame.image, mapping, *geometry, inversionAttempt == InversionAttempt::Invert, keep};
    state->scanning = true;
    state->worker->Submit(std::move(input), *this, [this, round, keep](eng::WorkerResult<RoundOutput> result) {
        if (round.generation != state->generation) return;  // reset since: the result is stale
        state->scanning = false;
        if (!result.value) {
            eng::Log::Warning("{}The scan failed: {}", kTag, Helpers::ForLog(result.error));
            return;
        }
        std::string problems;
        for (const auto& p : result.value->report.problems) problems += p + "\n";
        if (problems != state->reportedScanProblems)
            for (const auto& p : result.value->report.problems) eng::Log::Warning("[QRScan] {}", p);
        state->reportedScanProblems = std::move(problems);
        if (keep) state->lastScanImage = result.value->scanned;
        state->pending = [this, round, results = std::move(result.value->report.results)] { Continue(round, results); };
    });
}

std::optional<NewQRCodeTracker::CodeWidth> NewQRCodeTracker::DetermineWidth(std::string& text, const std::string& key) {
    CodeWidth result;
    std::string problem;
    try {
        switch (sizeDetermination) {
            case SizeDeterminationMode::Fixed: result.width = codeWidth; break;
            case SizeDeterminationMode::Map: {
                auto rule = std::find_if(codeWidths.begin(), codeWidths.end(),
                                         [&](const WidthMapping& m) { return text.find(m.contains) != std::string::npos; });
                if (rule != codeWidths.end()) result.width = rule->width;
                else if (getWidthDelegate) result.width = getWidthDelegate(text);
                else problem = "no width rule matches and no width delegate is set";
                break;
            }
            case SizeDeterminationMode::Function:
                if (getWidthDelegate) result.width = getWidthDelegate(text);
                else problem = "no width delegate is set";
                break;
            case SizeDeterminationMode::FunctionWithOffset:
                if (getWidthAndOffsetDelegate) {
                    const WidthAndOffset w = getWidthAndOffsetDelegate(text);
                    result.width = w.width;
                    result.offset = w.pose;
                    text = std::to_string(w.anchorId);
                    if (!Finite(result.offset)) problem = "the offset pose is not finite";
                } else {
                    problem = "no width and offset delegate is set";
                }
                break;
        }
    } catch (const std::exception& e) {
        problem = std::string("the width delegate failed: ") + e.what();
    }
    if (problem.empty() && !(std::isfinite(result.width) && result.width > 0))
        problem = fmt::format("the width {} is not a finite number above 0", result.width);
    if (problem.empty()) return result;
    if (state->reportedCodes.size() < kMaxReportedCodes && state->reportedCodes.insert(key).second)
        eng::Log::Warning("{}The code {} is skipped: {}", kTag, Helpers::ForLog(text), Helpers::ForLog(problem));
    return std::nullopt;
}

void NewQRCodeTracker::Continue(const Round& round, const std::vector<QRScanResult>& results) {
    if (round.generation != state->generation) return;
    const float now = Now();
    // Codes first seen in this round, added to the table below; each key gets one marker however
    // often it appears in the round.
    std::map<std::string, QRMarkerInfo> fresh;
    std::vector<std::string> found;
    for (const auto& located : results) {
        std::string text = located.content;
        const std::string key = Helpers::GetClearContent(text);
        const auto width = DetermineWidth(text, key);
        if (!width) continue;
        QRMarkerInfo* marker = nullptr;
        if (auto it = activeQRCodes.find(key); it != activeQRCodes.end()) marker = &it->second;
        else marker = &fresh.try_emplace(key, located.content, maxSamples).first->second;
        const bool firstThisRound = std::find(found.begin(), found.end(), key) == found.end();
        marker->lastFoundTime = now;
        if (firstThisRound && !marker->activelyTracked) marker->ResetSamples();
        UpdateQRCode(*marker, located, *width, round);
        if (firstThisRound) found.push_back(key);
    }
    if (found.empty()) return;
    for (const auto& key : found) {
        if (round.generation != state->generation) return;  // a listener reset the tracker
        auto it = activeQRCodes.find(key);
        if (it == activeQRCodes.end()) {
            auto f = fresh.find(key);
            if (f == fresh.end()) continue;
            it = activeQRCodes.emplace(key, std::move(f->second)).first;
        } else if (it->second.activelyTracked) continue;
        if (it->second.lastPrecision < requiredPrecision) TrackActively(key);
    }
    if (round.search && round.generation == state->generation) trackingState = QRTrackingState::Registered;
}

void NewQRCodeTracker::UpdateQRCode(QRMarkerInfo& marker, const QRScanResult& code, const CodeWidth& cw,
                                    const Round& round) {
    const float width = cw.width;
    marker.width = width;
    std::vector<Sample> correspondences;
    const double d = code.position.dimension;
    if (d > 0) {
        correspondences.reserve(code.samples.size());
        for (const auto& s : code.samples) {
            const eng::Vector2 screen = ScanPixelToScreen(round.geometry, s.image);
            correspondences.push_back(
                {Point{screen.x, screen.y}, Point{s.param.x * width / d - width / 2.0, s.param.y * width / d - width / 2.0}});
        }
    }
    const auto candidates = correspondences.empty()
                                ? std::vector<PoseResult>{}
                                : PNP::PNPoses(correspondences, width, round.camera, cw.offset);
    const float k = sizeDetermination == SizeDeterminationMode::FunctionWithOffset
                        ? cw.offset.position.Magnitude() * offsetDamping + 1
                        : 4.0f;
    const float v = width * k;
    if (marker.samples.empty()) marker.ResetSamples();
    const int ring = static_cast<int>(marker.samples.size());
    for (auto candidate : candidates) {
        if (restrictY)
            candidate.pose.rotation =
                eng::Quaternion::FromToRotation(candidate.pose.Up(), eng::Vector3::Up) * candidate.pose.rotation;
        marker.samples[static_cast<std::size_t>(marker.pointer)] = candidate;
        marker.pointer = (marker.pointer + 1) % ring;
    }
    const SmoothedPose smoothed = PoseSmoothing::SmoothedOptimized(marker.samples);
    const float m = smoothed.spread;
    const float distance = eng::Vector3::Distance(smoothed.pose.position, marker.pose.position);
    const float angle = PoseSmoothing::AngleDegrees(smoothed.pose.rotation, marker.pose.rotation);
    if (m > 2 * v || ((distance > v / 6 || angle > 10) && m / v < requiredPrecision))
        marker.registeredStdDev = QRMarkerInfo::kNoStdDev;
    if (m < marker.registeredStdDev && m / v < requiredPrecision) {
        marker.registeredStdDev = m;
        marker.pose = smoothed.pose;
    }
    marker.lastPrecision = m / v;
}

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
            eng::PrefabLibrary& library = templateLibrary ? *templateLibrary : state->templates;
            object = library.Instantiate(codeTemplate, GetSceneObject()).root;
            if (!object) eng::Log::Warning("{}The code template made no object; an empty one is used", kTag);
        }
        if (!object) object = &GetSceneObject().CreateChild("QRCode");
        marker.object = object;
        created = true;
    }
    auto& t = object->GetTransform();
    t.SetPositionAndRotation(marker.pose.position, marker.pose.rotation);
    t.localScale = eng::Vector3(marker.width, marker.width, marker.width);
    marker.activelyTracked = true;
    marker.ResetSamples();
    if (created) {
        const std::string content = marker.content;
        eng::Log::Info("{}Code registered: {}", kTag, Helpers::ForLog(content));
        onCodeRegistered.Invoke(content, object);
    }
}

}  // namespace QRHarbor
