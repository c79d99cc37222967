/*
 * Splits clock readings into local calendar fields with integer arithmetic. A reading is a UTC
 * instant and an offset; their sum in microseconds since 1970-01-01 is cut into whole days and a
 * time of day, and the days into year, month and day. The system clock looks its offset up at each
 * reading, while the scripted one holds both parts and may add elapsed engine time.
 */
#include "engine/core/WallClock.h"

#include <ctime>

#include "engine/core/Engine.h"

namespace eng {

std::int64_t DaysFromCivil(int y, int m, int d) {
    // Howard Hinnant's days_from_civil.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and yoe 399, which keeps yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153u * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year counts as 1969, since years start in March here: era 4, doe 135080,
    // and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilTime CivilFromLocalMicroseconds(std::int64_t micros) {
    constexpr std::int64_t kPerDay = 86400LL * 1000000LL;
    std::int64_t days = micros / kPerDay;
    std::int64_t rest = micros % kPerDay;
    // Before 1970 the remainder is negative, so a day is borrowed: -1 becomes day -1 at
    // 23:59:59.999999.
    if (rest < 0) {
        rest += kPerDay;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2));
    std::int64_t secs = rest / 1000000;
    t.microsecond = static_cast<int>(rest % 1000000);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

std::int64_t LocalTime::LocalMicroseconds() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(utc.time_since_epoch()).count() +
           duration_cast<microseconds>(utcOffset).count();
}

CivilTime LocalTime::Civil() const { return CivilFromLocalMicroseconds(LocalMicroseconds()); }

LocalTime SystemWallClock::Now() const {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return {now, std::chrono::seconds(local.tm_gmtoff)};
}

ScriptedWallClock::ScriptedWallClock(std::chrono::system_clock::time_point startUtc, std::chrono::seconds offset,
                                     bool follow)
    : start(startUtc),
      utcOffset(offset),
      followEngineTime(follow),
      engineTimeAtStart(follow && Engine::HasCurrent() ? Engine::Current().GetTime().unscaledTime : 0) {}

LocalTime ScriptedWallClock::Now() const {
    auto utc = start;
    if (followEngineTime && Engine::HasCurrent()) {
        // Measured from the reading taken at construction, so engine time that had already passed
        // does not move the clock.
        double elapsed = Engine::Current().GetTime().unscaledTime - engineTimeAtStart;
        utc += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(elapsed));
    }
    return {utc, utcOffset};
}

}  // namespace eng
