#pragma once
// The local wall clock for dates and times of day, injectable so that tests and scripted visits
// run at a known date in a known time zone.

#include <chrono>
#include <cstdint>
#include <memory>

namespace eng {

struct CivilTime {
    int year = 1, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int microsecond = 0;
};

struct LocalTime {
    std::chrono::system_clock::time_point utc;
    std::chrono::seconds utcOffset{0};

    // The local calendar date and time of day (utc + offset).
    CivilTime Civil() const;
    // Microseconds since 1970-01-01 of the local time (utc + offset), for arithmetic on dates.
    std::int64_t LocalMicroseconds() const;
};

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual LocalTime Now() const = 0;
};

// The machine's clock and time zone (localtime_r).
class SystemWallClock final : public WallClock {
public:
    LocalTime Now() const override;
};

// A fixed clock that moves only when told to, or with the engine's unscaled time when following.
class ScriptedWallClock final : public WallClock {
public:
    ScriptedWallClock(std::chrono::system_clock::time_point startUtc, std::chrono::seconds utcOffset,
                      bool followEngineTime = false);
    LocalTime Now() const override;
    void Set(std::chrono::system_clock::time_point utc) { start = utc; }
    void SetOffset(std::chrono::seconds offset) { utcOffset = offset; }
    void Advance(std::chrono::microseconds by) { start += by; }

private:
    std::chrono::system_clock::time_point start;
    std::chrono::seconds utcOffset;
    bool followEngineTime;
    double engineTimeAtStart;
};

// Converts a civil date (proleptic Gregorian) to days since 1970-01-01 and back.
std::int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilFromLocalMicroseconds(std::int64_t micros);

}  // namespace eng
