/*
 * Turns the enum values of the AR layer into the fixed words that log lines print. Each overload
 * is a switch without a default, so a compiler that warns about unhandled enumerators can point
 * out a value added to the enum but not here. The views refer to string literals and stay valid
 * for the whole run.
 */
#include "engine/xr/XrTypes.h"

namespace eng {

std::string_view Name(TrackingState state) {
    switch (state) {
        case TrackingState::None: return "None";
        case TrackingState::Limited: return "Limited";
        case TrackingState::Tracking: return "Tracking";
    }
    // Reached only by a value that is no enumerator, such as one cast from the integer 7; it then
    // reads like a real None.
    return "None";
}

std::string_view Name(SessionState state) {
    switch (state) {
        case SessionState::None: return "None";
        case SessionState::Unsupported: return "Unsupported";
        case SessionState::CheckingAvailability: return "CheckingAvailability";
        case SessionState::Ready: return "Ready";
        case SessionState::SessionInitializing: return "SessionInitializing";
        case SessionState::SessionTracking: return "SessionTracking";
    }
    return "None";
}

std::string_view Name(AddImageJobStatus status) {
    switch (status) {
        case AddImageJobStatus::None: return "None";
        case AddImageJobStatus::Pending: return "Pending";
        case AddImageJobStatus::Success: return "Success";
        case AddImageJobStatus::ErrorInvalidImage: return "ErrorInvalidImage";
        case AddImageJobStatus::ErrorDuplicateImage: return "ErrorDuplicateImage";
        case AddImageJobStatus::ErrorUnknown: return "ErrorUnknown";
    }
    return "None";
}

std::string_view Name(DepthMode mode) {
    switch (mode) {
        case DepthMode::Disabled: return "Disabled";
        case DepthMode::Fastest: return "Fastest";
        case DepthMode::Medium: return "Medium";
        case DepthMode::Best: return "Best";
    }
    // DepthMode has no None, so a stray value reads as the mode that is off.
    return "Disabled";
}

std::string_view Name(DepthSupport support) {
    switch (support) {
        case DepthSupport::Unknown: return "Unknown";
        case DepthSupport::Unsupported: return "Unsupported";
        case DepthSupport::Supported: return "Supported";
    }
    return "Unknown";
}

}  // namespace eng
