#pragma once
// The image tracker component: owns the run-time reference library in use and the trackables
// made from the backend's observations, and raises trackedImagesChanged once a frame while it has
// trackables or changes (XrSystem.h).
//
// Replacing the library removes every trackable (a removed event, then their objects go when
// destroyOnRemoval is set). A trackable is never removed otherwise: a picture that is no longer
// seen stays Limited, as phone frameworks keep it.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/xr/ARTrackedImage.h"
#include "engine/xr/ImageTrackerBackend.h"

namespace eng {

class XrSystem;

struct ARTrackedImagesChangedEventArgs {
    std::vector<Ref<ARTrackedImage>> added;
    std::vector<Ref<ARTrackedImage>> updated;
    std::vector<Ref<ARTrackedImage>> removed;
};

class ARTrackedImageManager : public Behaviour {
public:
    // Where trackable objects are made; the manager's own object when unset.
    Ref<SceneObject> trackablesParent;
    Event<const ARTrackedImagesChangedEventArgs&> trackedImagesChanged;

    // A new, empty library from the wired backend; null when there is no backend.
    std::shared_ptr<RuntimeReferenceImageLibrary> CreateRuntimeLibrary();
    std::shared_ptr<RuntimeReferenceImageLibrary> referenceLibrary() const;
    void SetReferenceLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> library);

    // Live trackables in the order they were added.
    const std::vector<Ref<ARTrackedImage>>& trackables() const { return images; }
    ARTrackedImage* GetTrackable(TrackableId id) const;

    // Called by XrSystem with the backend's observations and the frame they were read in.
    void ApplyObservations(const std::vector<ImageObservation>& observations, const XrSystem& xr);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class XrSystem;  // a session reset removes every trackable
    void RemoveAll();

    std::vector<Ref<ARTrackedImage>> images;
    std::uint64_t lastId = 0;
};

}  // namespace eng
