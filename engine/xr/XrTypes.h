#pragma once
// The vocabulary of the AR layer: tracking and session states, add-image job states, depth modes,
// trackable kinds. Names are the ones log lines print (Name()).
//
// Conventions of the whole layer:
// - World and camera frames are the engine's: left-handed, +x right, +y up, +z forward; a camera
//   looks along its +z.
// - Camera images are RGB, row 0 at the top; image pixels (u, v) start at the top left.
// - Screen points (raycasts) are pixels of the camera image with the origin at the bottom left,
//   as the engine's screen space: screen = (u, height - v).
// - A trackable image's frame: +x along the printed picture's right edge, +z toward its top edge,
//   +y the normal out of its face. Its size is (width, height) in metres.

#include <cstdint>
#include <string_view>

namespace eng {

enum class TrackingState { None, Limited, Tracking };
enum class SessionState { None, Unsupported, CheckingAvailability, Ready, SessionInitializing, SessionTracking };
enum class AddImageJobStatus { None, Pending, Success, ErrorInvalidImage, ErrorDuplicateImage, ErrorUnknown };
enum class DepthMode { Disabled, Fastest, Medium, Best };
enum class DepthSupport { Unknown, Unsupported, Supported };

// What a raycast may hit (a bit mask).
enum class TrackableType : unsigned {
    None = 0,
    PlaneWithinPolygon = 1,
    PlaneWithinBounds = 2,
    PlaneWithinInfinity = 4,
    FeaturePoint = 8,
    Image = 16,
    Planes = PlaneWithinPolygon | PlaneWithinBounds | PlaneWithinInfinity,
    All = 31,
};
constexpr TrackableType operator|(TrackableType a, TrackableType b) {
    return static_cast<TrackableType>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasAny(TrackableType mask, TrackableType bits) {
    return (static_cast<unsigned>(mask) & static_cast<unsigned>(bits)) != 0;
}

// Identity of a trackable for the life of a session: images, planes and anchors each count up.
struct TrackableId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(TrackableId a, TrackableId b) { return a.value == b.value; }
    friend bool operator<(TrackableId a, TrackableId b) { return a.value < b.value; }
};

std::string_view Name(TrackingState state);
std::string_view Name(SessionState state);
std::string_view Name(AddImageJobStatus status);
std::string_view Name(DepthMode mode);
std::string_view Name(DepthSupport support);

}  // namespace eng
