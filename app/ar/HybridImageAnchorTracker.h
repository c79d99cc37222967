#pragma once
// Places content on a tracked image only once the image's rotation has settled: the rotation is
// sampled every `samplingInterval` seconds into a ring of `sampleCount` slots, and the content is
// made when the mean turn between neighbouring slots is at most `spawnTreshold` degrees. The
// content then follows the image's position but keeps the rotation it was made with.
//
// The mean is taken over all `sampleCount` neighbouring pairs of the ring, the pair of the newest
// and the oldest slot included, so a slow steady turn over the whole window also counts.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/math/Quaternion.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"

class HybridImageAnchorTracker : public eng::Behaviour {
public:
    // Where the templates are built, so that the descriptions they name resolve (the downloaded
    // content's library); a private, empty one when unset. Not owned.
    eng::PrefabLibrary* templateLibrary = nullptr;
    int sampleCount = 20;
    float samplingInterval = 0.1f;
    std::shared_ptr<eng::ObjectTemplate> content;
    float spawnTreshold = 1;
    std::vector<eng::Quaternion> samples;
    eng::Ref<eng::SceneObject> sceneContent;
    eng::Ref<eng::SceneObject> fwdGizmo;

    void VisitFields(eng::FieldVisitor& v) override;

    // Stops sampling and destroys the content.
    void ClearAll();
    // The mean angle (degrees) between the samples at slots (startFrame - k) and
    // (startFrame - k - 1), k = 0 .. frameCount - 1, slots taken modulo the ring's size.
    float RateOfChangeAcrossFrames(int startFrame, int frameCount) const;

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    eng::PrefabLibrary& Templates() { return templateLibrary ? *templateLibrary : templates; }
    eng::Sequence Sampling();
    void Spawn();

    eng::SequenceHandle sampling;
    eng::PrefabLibrary templates;  // builds when no library is given
};
