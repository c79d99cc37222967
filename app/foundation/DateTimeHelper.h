#pragma once
// Reads date-times written by people and by the app itself:
//   2024-05-01                              a date (midnight)
//   2024-05-01T10:30, 2024-05-01 10:30:15   with a time of day (also "/" between the date parts)
//   2024-05-01T10:30:15.1234567+02:00       the round-trip form; "Z", "+02", "+0200" also work
//   5/1/2024, 5/1/2024 10:30:15 PM          month/day/year, with an optional 12-hour clock
// A text without an offset is local time; one with an offset is converted to local time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/WallClock.h"

namespace Tools {

class DateTimeHelper {
public:
    static constexpr size_t kMaxTextLength = 64;

    // The date-time in `text`, or none when it does not parse. Local time is that of the current
    // engine's wall clock (UTC without an engine).
    static std::optional<eng::LocalTime> ParseDateTime(std::string_view text);
    // The same with an explicit local UTC offset.
    static std::optional<eng::LocalTime> ParseDateTime(std::string_view text, std::chrono::seconds localOffset);
    // The round-trip form of a local time: "2024-05-01T10:30:15.1234567+02:00" (seven digits of
    // the second's fraction, the offset with a colon), which ParseDateTime reads back exactly.
    static std::string FormatRoundTrip(const eng::LocalTime& time);
};

}  // namespace Tools
