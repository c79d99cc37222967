#pragma once
// The clock of a feed with a constant frame rate: frame k shows from k / fps until the next, so
// every time within a frame gives that frame (a millionth of a frame to spare, so that k / fps,
// computed in floating point, is frame k and not k - 1).

#include <cstdint>
#include <string>

namespace eng {

struct FrameClock {
    double fps = 30;

    // Past this many seconds no feed has frames (and the index stays well inside its type).
    static constexpr double kLatestTime = 1e9;

    // False with a reason for a time that is not a number, negative or past kLatestTime.
    bool IndexAt(double time, std::uint64_t& index, std::string& error) const;
    double TimeOf(std::uint64_t index) const { return static_cast<double>(index) / fps; }
};

}  // namespace eng
