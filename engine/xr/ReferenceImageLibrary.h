#pragma once
// The reference pictures an image tracker looks for, and the jobs that add them at run time.
//
// A job is scheduled on the main thread and runs on a worker (the tracker computes the picture's
// features there). Its status moves from Pending to its final value only on the main thread, in
// the providers phase of a later frame, so code that polls IsCompleted() once a frame never sees
// a half-done job. Final values: Success; ErrorInvalidImage (no picture, a width that is not a
// positive finite number, a picture too small, too large or too plain to track);
// ErrorDuplicateImage (the library has that name already).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Vector2.h"
#include "engine/xr/XrTypes.h"

namespace eng {

struct ReferenceImage {
    std::string name;
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::optional<float> widthMetres;  // the printed width, when known
    // (width, height) in metres; zero when the width is unknown.
    Vector2 SizeMetres() const;
};

// The shared state of one job; the library's owner completes it.
struct AddImageJobState {
    AddImageJobStatus status = AddImageJobStatus::Pending;
    std::string detail;  // why it failed, for the log
};

class AddReferenceImageJob {
public:
    AddReferenceImageJob() = default;
    explicit AddReferenceImageJob(std::shared_ptr<const AddImageJobState> stateIn) : state(std::move(stateIn)) {}

    bool Valid() const { return state != nullptr; }
    bool IsCompleted() const { return state && state->status != AddImageJobStatus::Pending; }
    AddImageJobStatus Status() const { return state ? state->status : AddImageJobStatus::None; }
    const std::string& Detail() const;

private:
    std::shared_ptr<const AddImageJobState> state;
};

class RuntimeReferenceImageLibrary {
public:
    virtual ~RuntimeReferenceImageLibrary() = default;

    // Whether pictures can be added at run time. A library that is not mutable refuses every job
    // (ErrorUnknown at once).
    virtual bool IsMutable() const = 0;
    // The pictures added successfully so far.
    virtual int Count() const = 0;
    virtual std::vector<ReferenceImage> Images() const = 0;
    // Adds `texture` under `name` (RGBA, RGB or grey; row 0 at the top). `widthMetres` is the
    // printed width; without it the tracker reports the image's size as zero and its pose only as
    // far as the picture allows.
    virtual AddReferenceImageJob ScheduleAddImageWithValidationJob(std::shared_ptr<const Image> texture,
                                                                   std::string name,
                                                                   std::optional<float> widthMetres) = 0;
};

}  // namespace eng
