#pragma once

#include <stdexcept>
#include <string>

namespace eng {

// Raised when a handle to a missing or destroyed object is dereferenced. The lifecycle wrappers
// catch it like any other error: the call is logged and the frame goes on.
class NullReferenceError : public std::runtime_error {
public:
    explicit NullReferenceError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace eng
