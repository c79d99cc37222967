/*
 * Plays an image tracker from a script: Show, Hide and Forget say what the camera sees, and
 * ProcessFrame turns that into observations of the pictures in the current library. A picture once
 * seen stays listed, Tracking while visible and Limited at its last pose when hidden. Adding a
 * picture to a mutable library makes a job, which the frame hook completes in a later frame. The
 * tracker keeps weak pointers to the libraries it made and a shared one to the library in use.
 */
#include "engine/xr/ScriptedImageTracker.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace eng {

// A library of the scripted tracker: the pictures added so far and the jobs still running.
class ScriptedImageTracker::ScriptedLibrary final : public RuntimeReferenceImageLibrary {
public:
    explicit ScriptedLibrary(const Options& optionsIn) : options(optionsIn) {}

    bool IsMutable() const override { return options.mutableLibraries; }
    int Count() const override { return static_cast<int>(images.size()); }
    std::vector<ReferenceImage> Images() const override { return images; }

    // Checks the picture and the width at once but keeps the verdict in the job, so these failures
    // too arrive frames later. Only a library that is not mutable answers right away. Of the
    // texture just the pixel size is kept.
    AddReferenceImageJob ScheduleAddImageWithValidationJob(std::shared_ptr<const Image> texture, std::string name,
                                                           std::optional<float> widthMetres) override {
        auto state = std::make_shared<AddImageJobState>();
        if (!options.mutableLibraries) {
            state->status = AddImageJobStatus::ErrorUnknown;
            state->detail = "the library is not mutable";
            return AddReferenceImageJob(state);
        }
        Job job;
        job.state = state;
        job.image.name = std::move(name);
        job.image.widthMetres = widthMetres;
        if (!texture || texture->Empty() || texture->Width() <= 0 || texture->Height() <= 0) {
            job.verdict = AddImageJobStatus::ErrorInvalidImage;
            job.detail = "no picture";
        } else if (widthMetres && !(std::isfinite(*widthMetres) && *widthMetres > 0)) {
            job.verdict = AddImageJobStatus::ErrorInvalidImage;
            job.detail = "the width is not a positive finite number of metres";
        } else {
            job.image.pixelWidth = texture->Width();
            job.image.pixelHeight = texture->Height();
        }
        std::uint64_t now = Engine::HasCurrent() ? Engine::Current().GetTime().frameCount : 0;
        // At least one frame ahead, so a job is not due in the frame that scheduled it: from frame
        // 10, jobFrames 3 gives 13, and 0 gives 11.
        job.dueFrame = now + static_cast<std::uint64_t>(std::max(1, options.jobFrames));
        jobs.push_back(std::move(job));
        return AddReferenceImageJob(state);
    }

    // Completes, in the order scheduled, every job whose frames are over.
    void CompleteDue(std::uint64_t frame) {
        std::size_t done = 0;
        for (auto& job : jobs) {
            if (job.dueFrame > frame) break;  // due frames never decrease along the list
            ++done;
            AddImageJobStatus status = job.verdict;
            std::string detail = job.detail;
            if (status == AddImageJobStatus::Success) {
                auto failure = options.failures.find(job.image.name);
                // Looked up at completion, not when scheduled: of two pending jobs with the same
                // name, if the first succeeds, the second finds its picture here. A duplicate
                // takes precedence over a scripted failure.
                bool duplicate = std::any_of(images.begin(), images.end(),
                                             [&](const ReferenceImage& i) { return i.name == job.image.name; });
                if (duplicate) {
                    status = AddImageJobStatus::ErrorDuplicateImage;
                    detail = "the library has a picture of that name";
                } else if (failure != options.failures.end()) {
                    status = failure->second;
                    detail = "failure scripted for this name";
                } else {
                    images.push_back(job.image);
                }
            }
            job.state->detail = std::move(detail);
            job.state->status = status;
        }
        jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(done));
    }

private:
    struct Job {
        std::shared_ptr<AddImageJobState> state;
        ReferenceImage image;
        AddImageJobStatus verdict = AddImageJobStatus::Success;  // of the checks made at once
        std::string detail;
        std::uint64_t dueFrame = 0;
    };

    // A copy, so a library keeps the settings it was created with.
    Options options;
    std::vector<ReferenceImage> images;
    std::vector<Job> jobs;
};

ScriptedImageTracker::ScriptedImageTracker(Engine& engineIn) : ScriptedImageTracker(engineIn, Options{}) {}

ScriptedImageTracker::ScriptedImageTracker(Engine& engineIn, Options optionsIn)
    : engine(engineIn), options(std::move(optionsIn)) {
    // The hook captures this, so the destructor has to remove it before the tracker goes away.
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { CompleteDueJobs(); });
}

ScriptedImageTracker::~ScriptedImageTracker() { engine.RemoveFrameHook(hook); }

void ScriptedImageTracker::CompleteDueJobs() {
    std::uint64_t frame = engine.GetTime().frameCount;
    // Libraries that no one holds any more are dropped here; their unfinished jobs stay Pending.
    libraries.erase(std::remove_if(libraries.begin(), libraries.end(), [](auto& w) { return w.expired(); }),
                    libraries.end());
    for (auto& weak : libraries)
        if (auto lib = weak.lock()) lib->CompleteDue(frame);
}

std::shared_ptr<RuntimeReferenceImageLibrary> ScriptedImageTracker::CreateRuntimeLibrary() {
    auto lib = std::make_shared<ScriptedLibrary>(options);
    libraries.push_back(lib);
    return lib;
}

// What was seen belongs to the previous library, so it is cleared; the script stays, and its
// visible pictures join again at the next ProcessFrame if the new library has them.
void ScriptedImageTracker::SetLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> value) {
    library = std::move(value);
    ResetTracking();
}

void ScriptedImageTracker::ResetTracking() {
    seen.clear();
    observations.clear();
}

ScriptedImageTracker::Script* ScriptedImageTracker::Find(const std::string& name) {
    auto it = std::find_if(script.begin(), script.end(), [&](const Script& s) { return s.name == name; });
    return it == script.end() ? nullptr : &*it;
}

void ScriptedImageTracker::Show(const std::string& name, const Pose& poseInCamera) {
    if (Script* entry = Find(name)) {
        entry->visible = true;
        entry->poseInCamera = poseInCamera;
    } else {
        script.push_back(Script{name, true, poseInCamera});
    }
}

// Keeps the entry: a picture already seen is then reported as Limited at its last pose, whereas
// Forget takes it off the list altogether.
void ScriptedImageTracker::Hide(const std::string& name) {
    if (Script* entry = Find(name)) entry->visible = false;
}

// Removed from seen as well, so a later Show puts the name at the end of the list as new.
void ScriptedImageTracker::Forget(const std::string& name) {
    script.erase(std::remove_if(script.begin(), script.end(), [&](const Script& s) { return s.name == name; }),
                 script.end());
    seen.erase(std::remove_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.name == name; }), seen.end());
}

void ScriptedImageTracker::ProcessFrame(const CameraFrame& frame) {
    observations.clear();
    if (!library) return;
    std::unordered_map<std::string, Vector2> sizes;
    // Read anew each frame, as a job may have added a picture since. A picture of unknown width is
    // in the map with size zero, so it is still tracked, just without corners.
    for (auto& image : library->Images()) sizes.emplace(image.name, image.SizeMetres());

    // Pictures in view now that were not seen before join the end of the list.
    for (auto& entry : script) {
        if (!entry.visible || !sizes.count(entry.name)) continue;
        auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.name == entry.name; });
        if (it == seen.end()) seen.push_back(Seen{entry.name, entry.poseInCamera, frame.index});
    }

    for (auto& s : seen) {
        auto size = sizes.find(s.name);
        if (size == sizes.end()) continue;
        const Script* entry = Find(s.name);
        bool visible = entry && entry->visible;
        // Pose and index advance only while visible: seen up to frame 5 and hidden from 6 on, the
        // picture keeps its pose and frameIndex 5.
        if (visible) {
            s.poseInCamera = entry->poseInCamera;
            s.frameIndex = frame.index;
        }
        ImageObservation obs;
        obs.name = s.name;
        obs.state = visible ? TrackingState::Tracking : TrackingState::Limited;
        obs.poseInCamera = s.poseInCamera;
        obs.sizeMetres = size->second;
        obs.frameIndex = s.frameIndex;
        // The corners as the camera of that frame would see them (the image's own frame: +x right
        // edge, +z toward the top edge), when the size is known.
        if (obs.sizeMetres.x > 0) {
            // A picture 0.2 m wide of 400x300 pixels is 0.15 m high, so hw is 0.1 and hh 0.075.
            // The corners go round from top left by way of top right and bottom right to bottom
            // left.
            float hw = 0.5f * obs.sizeMetres.x;
            float hh = 0.5f * obs.sizeMetres.y;
            const Vector3 local[4] = {{-hw, 0, hh}, {hw, 0, hh}, {hw, 0, -hh}, {-hw, 0, -hh}};
            for (int i = 0; i < 4; ++i)
                frame.intrinsics.Project(s.poseInCamera.TransformPoint(local[i]), obs.corners[i]);
        }
        observations.push_back(std::move(obs));
    }
}

}  // namespace eng
