#pragma once
// An image tracker that reports what a test or the host tells it, instead of looking at pixels:
//
//   auto tracker = std::make_shared<eng::ScriptedImageTracker>(engine);
//   eng::XrSystem::Get().SetImageTracker(tracker);
//   tracker->Show("mona", poseInCamera);   // seen: Tracking at that pose in the camera
//   tracker->Hide("mona");                 // out of sight: Limited, the last pose kept
//   tracker->Forget("mona");               // as if never seen
//
// Its libraries validate jobs as ReferenceImageLibrary.h says and complete them in the providers
// phase of a later frame (`jobFrames` frames after the one they were scheduled in, at least one).
// Only pictures added successfully to the current library are reported; the scripted view of the
// camera stays when the library changes, what was seen with the old library does not.
// The jobs of its libraries complete only while the tracker lives (its frame hook runs them).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/Pose.h"
#include "engine/xr/ImageTrackerBackend.h"

namespace eng {

class ScriptedImageTracker final : public ImageTrackerBackend {
public:
    struct Options {
        bool mutableLibraries = true;                       // false: every library refuses jobs (ErrorUnknown at once)
        int jobFrames = 1;                                  // frames a job takes; values below 1 count as 1
        std::map<std::string, AddImageJobStatus> failures;  // names whose jobs end with that status
    };

    explicit ScriptedImageTracker(Engine& engine);
    ScriptedImageTracker(Engine& engine, Options options);
    ~ScriptedImageTracker() override;
    ScriptedImageTracker(const ScriptedImageTracker&) = delete;
    ScriptedImageTracker& operator=(const ScriptedImageTracker&) = delete;

    // Changes apply to libraries made afterwards: a library keeps the options it was made with.
    Options& GetOptions() { return options; }

    // The script: the picture is in view at `poseInCamera` (the camera's engine frame).
    void Show(const std::string& name, const Pose& poseInCamera);
    // The picture left the view: once seen it stays Limited with its last pose.
    void Hide(const std::string& name);
    // The picture was never seen.
    void Forget(const std::string& name);

    std::shared_ptr<RuntimeReferenceImageLibrary> CreateRuntimeLibrary() override;
    void SetLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> library) override;
    std::shared_ptr<RuntimeReferenceImageLibrary> Library() const override { return library; }
    void ProcessFrame(const CameraFrame& frame) override;
    const std::vector<ImageObservation>& Observations() const override { return observations; }
    void ResetTracking() override;

    class ScriptedLibrary;

private:
    struct Script {
        std::string name;
        bool visible = false;
        Pose poseInCamera;
    };
    struct Seen {
        std::string name;
        Pose poseInCamera;
        std::uint64_t frameIndex = 0;
    };
    void CompleteDueJobs();

    Engine& engine;
    FrameHookId hook = 0;
    Options options;
    std::shared_ptr<RuntimeReferenceImageLibrary> library;
    std::vector<std::weak_ptr<ScriptedLibrary>> libraries;  // every one made, for their jobs
    Script* Find(const std::string& name);

    std::vector<Script> script;  // in the order first shown
    std::vector<Seen> seen;      // with the current library, in the order first seen
    std::vector<ImageObservation> observations;
};

}  // namespace eng
