/*
 * Waits for this object's rotation to settle, then builds the content and carries it along by
 * position. OnEnable starts Sampling, which fills the ring, tests it with RateOfChangeAcrossFrames
 * and ends in Spawn; Update moves what Spawn stored in sceneContent. Disabling or destroying goes
 * through ClearAll, so the next enable samples and builds anew.
 */
#include "app/ar/HybridImageAnchorTracker.h"

#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

void HybridImageAnchorTracker::VisitFields(eng::FieldVisitor& v) {
    v.Field(sampleCount, "sampleCount");
    v.Field(samplingInterval, "samplingInterval");
    v.Field(content, "content");
    v.Field(spawnTreshold, "spawnTreshold");
    v.Field(sceneContent, "sceneContent");
    v.Field(fwdGizmo, "fwdGizmo");
    Behaviour::VisitFields(v);
}

void HybridImageAnchorTracker::OnEnable() {
    // A count of zero would make the ring index in Sampling divide by zero.
    if (sampleCount <= 0) {
        eng::Log::Warning("[HybridAnchor] {}: sampleCount must be positive, not {}", Name(), sampleCount);
        return;
    }
    sampling = StartSequence(Sampling());
}

void HybridImageAnchorTracker::OnDisable() { ClearAll(); }
void HybridImageAnchorTracker::OnDestroy() { ClearAll(); }

void HybridImageAnchorTracker::ClearAll() {
    if (sampling) StopSequence(sampling);
    // Both disabling and destroying come here, so the handle and the reference are emptied to keep
    // a second call off the old ones.
    sampling = {};
    eng::Destroy(sceneContent);
    sceneContent.Reset();
}

eng::Sequence HybridImageAnchorTracker::Sampling() {
    auto& transform = GetSceneObject().GetTransform();
    samples.assign(static_cast<size_t>(sampleCount), eng::Quaternion::Identity);
    // The ring is filled before the first test, as leftover identity slots would distort the mean.
    // With 20 samples 0.1 s apart, content appears after 2 s at the earliest.
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = transform.Rotation();
        co_await eng::Seconds(samplingInterval);
    }
    const int count = static_cast<int>(samples.size());
    for (int i = count;; ++i) {
        // Starting at `count` overwrites the oldest slot first: with 20 slots, i = 20 writes slot
        // 0 and compares it with slot 19.
        samples[static_cast<size_t>(i % count)] = transform.Rotation();
        if (RateOfChangeAcrossFrames(i, count) <= spawnTreshold) {
            Spawn();
            sampling = {};
            co_return;
        }
        co_await eng::Seconds(samplingInterval);
    }
}

float HybridImageAnchorTracker::RateOfChangeAcrossFrames(int startFrame, int frameCount) const {
    const int n = static_cast<int>(samples.size());
    if (n == 0 || frameCount <= 0) return 0;
    // Adding n lifts negative remainders back into range: with n = 20, index -1 gives slot 19.
    auto slot = [n](int index) { return static_cast<size_t>(((index % n) + n) % n); };
    float sum = 0;
    for (int k = 0; k < frameCount; ++k)
        sum += eng::Quaternion::Angle(samples[slot(startFrame - k)], samples[slot(startFrame - k - 1)]);
    // A steady turn of 1 degree per sample over 20 slots gives 19 pairs of 1 and a closing pair of
    // 19: 38 / 20 = 1.9, above the default threshold.
    return sum / static_cast<float>(frameCount);
}

void HybridImageAnchorTracker::Spawn() {
    // Sampling ends after this call whether or not anything was built, so a failed spawn is not
    // retried until the next enable.
    if (!content) return;
    auto& transform = GetSceneObject().GetTransform();
    auto* scene = GetSceneObject().GetScene();
    if (!scene) return;
    auto built = Templates().Instantiate(content, *scene);
    if (!built.root) return;
    built.root->GetTransform().SetPositionAndRotation(transform.Position(), transform.Rotation());
    built.root->GetTransform().localScale = transform.localScale;
    sceneContent = built.root;
}

void HybridImageAnchorTracker::Update() {
    if (auto* placed = sceneContent.Get()) placed->GetTransform().SetPosition(GetSceneObject().GetTransform().Position());
}
