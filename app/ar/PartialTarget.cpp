/*
 * Merges what several separately tracked parts say about one large target into a single pose for
 * its content. UpdateContent runs on each part's state event and again once a second has passed,
 * averages the parts in full tracking and stores the result as targets. Update then moves the
 * content towards those targets frame by frame.
 */
#include "app/ar/PartialTarget.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace {
std::chrono::system_clock::time_point Now() { return eng::Engine::Current().Clock().Now().utc; }
}  // namespace

void PartialTarget::VisitFields(eng::FieldVisitor& v) {
    v.Field(Parts, "Parts");
    v.Field(Content, "Content");
    v.Field(Width, "Width");
    eng::Behaviour::VisitFields(v);
}

void PartialTarget::Awake() {
    lastUpdate = Now();
    for (auto& part : Parts)
        if (auto* p = part.Get()) p->OnStateChange.Add(*this, [this] { UpdateContent(); });
    // Run once now so that the content is hidden from the start when no part is tracked yet.
    UpdateContent();
}

void PartialTarget::UpdateContent() {
    std::vector<PartialTargetPart*> tracked;
    for (auto& part : Parts)
        if (auto* p = part.Get(); p && p->State() == eng::TrackingState::Tracking) tracked.push_back(p);
    if (auto* content = Content.Get()) content->SetActive(!tracked.empty());
    // Stamped before the early return, so with nothing tracked the check still repeats about once
    // a second, not every frame.
    lastUpdate = Now();
    if (tracked.empty()) return;

    std::vector<eng::Vector3> centres, scales;
    std::vector<eng::Quaternion> rotations;
    for (auto* p : tracked) {
        const eng::Vector3 centre = p->GetParentPosition();
        const auto& t = p->GetSceneObject().GetTransform();
        const auto index = std::find(Parts.begin(), Parts.end(), eng::Ref<PartialTargetPart>(p)) - Parts.begin();
        eng::Log::Info("{} Part {} - {} - Rot: {} - Scale: {}", GetSceneObject().Name(), index, centre.ToString(),
                       t.EulerAngles().ToString(), p->TrackedSize.x);
        centres.push_back(centre);
        rotations.push_back(t.Rotation());
        scales.push_back(eng::Vector3::One * p->TrackedSize.x);
    }
    targetPos = AverageV3(centres);
    // Euler angles do not average (359 and 1 would give 180; x at 270 for a wall is degenerate).
    targetRot = AverageRotation(rotations);
    targetScale = AverageV3(scales);
}

void PartialTarget::Update() {
    // Parts raise their event only when their state changes, so the movement of a part that stays
    // tracked is picked up here.
    if (Now() - lastUpdate > std::chrono::seconds(1)) UpdateContent();
    auto* content = Content.Get();
    if (!content) return;
    // A frame of 0.02 s covers 0.2 of the remaining way; from 0.1 s on, the content lands on the
    // target.
    const float t = std::clamp(static_cast<float>(eng::Time::DeltaSeconds()) * 10.0f, 0.0f, 1.0f);
    auto& transform = content->GetTransform();
    transform.SetPosition(eng::Vector3::Lerp(transform.Position(), targetPos, t));
    transform.SetRotation(eng::Quaternion::Lerp(transform.Rotation(), targetRot, t));
    transform.localScale = eng::Vector3::Lerp(transform.localScale, targetScale, t);
}

eng::Vector3 PartialTarget::AverageV3(std::span<const eng::Vector3> vectors) {
    eng::Vector3 sum;
    for (const auto& v : vectors) sum += v;
    return vectors.empty() ? sum : sum / static_cast<float>(vectors.size());
}

eng::Quaternion PartialTarget::AverageRotation(std::span<const eng::Quaternion> rotations) {
    if (rotations.empty()) return eng::Quaternion::Identity;
    const eng::Quaternion first = rotations.front();
    eng::Quaternion sum{0, 0, 0, 0};
    for (auto q : rotations) {
        // q and -q are the same rotation; unflipped, (0, 0, 0, 1) and (0, 0, 0, -1) would cancel
        // to a zero sum that holds no rotation.
        if (eng::Quaternion::Dot(first, q) < 0) q = {-q.x, -q.y, -q.z, -q.w};
        sum = {sum.x + q.x, sum.y + q.y, sum.z + q.z, sum.w + q.w};
    }
    return sum.Normalized();
}
