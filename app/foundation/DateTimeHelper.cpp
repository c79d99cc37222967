/*
 * Turns date-time text into a UTC instant paired with a local offset, and writes such a value back
 * as text. Parsing moves one cursor from left to right through the date, an optional time of day
 * and an optional offset; text left over after that rejects the whole input. The civil fields then
 * become seconds, from which the written offset, or else the local one, is subtracted. Failure at
 * any step comes back as an empty optional, and no state is kept between calls.
 */
#include "app/foundation/DateTimeHelper.h"

#include <cctype>
#include <cstdio>

#include "engine/core/Engine.h"

namespace Tools {

namespace {

// Reading position over the text. Copying it is cheap, which lets the parser look ahead on a copy
// and leave the original where it was.
struct Cursor {
    std::string_view text;
    size_t at = 0;

    bool Done() const { return at >= text.size(); }
    // The end of the text reads as '\0', so callers can compare the next character without a
    // bounds check.
    char Peek() const { return Done() ? '\0' : text[at]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++at;
        return true;
    }
    void SkipSpaces() {
        while (!Done() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }
    // Between `minDigits` and `maxDigits` decimal digits.
    std::optional<int> Number(int minDigits, int maxDigits, int* digits = nullptr) {
        int value = 0, count = 0;
        while (count < maxDigits && !Done() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++count;
        }
        // Digits read so far stay consumed on failure, so callers must give up rather than try
        // another form from here.
        if (count < minDigits) return std::nullopt;
        if (digits) *digits = count;
        return value;
    }
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Indexes the table with month - 1, so the month must already be known to be 1 to 12.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

struct Parsed {
    eng::CivilTime civil;
    std::optional<std::chrono::seconds> offset;
};

// "H:mm[:ss[.fffffff]]" with an optional AM/PM, into `civil`.
bool ParseTimeOfDay(Cursor& c, eng::CivilTime& civil) {
    auto hour = c.Number(1, 2);
    if (!hour || !c.Take(':')) return false;
    auto minute = c.Number(2, 2);
    if (!minute) return false;
    int second = 0, micro = 0;
    if (c.Take(':')) {
        auto s = c.Number(2, 2);
        if (!s) return false;
        second = *s;
        if (c.Take('.')) {
            int digits = 0;
            auto fraction = c.Number(1, 7, &digits);
            if (!fraction) return false;
            int value = *fraction;
            // Scales the fraction to seven digits: ".5" gives 5, multiplied by ten six times to
            // 5000000 ticks, then 500000 microseconds. A seventh digit is cut off by the division.
            for (int d = digits; d < 7; ++d) value *= 10;  // in 100 ns ticks
            micro = value / 10;
        }
    }
    int h = *hour;
    // Looks past spaces on a copy; without an AM/PM mark the cursor stays put, and the caller
    // handles what follows.
    Cursor look = c;
    look.SkipSpaces();
    auto upper = [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); };
    if (look.at + 1 < look.text.size() && upper(look.text[look.at + 1]) == 'M' &&
        (upper(look.Peek()) == 'A' || upper(look.Peek()) == 'P')) {
        bool pm = upper(look.Peek()) == 'P';
        if (h < 1 || h > 12) return false;
        // The remainder turns 12 into 0 before the afternoon shift: 12 AM becomes 0, 12 PM becomes
        // 12 and 5 PM becomes 17.
        h = h % 12 + (pm ? 12 : 0);
        c.at = look.at + 2;
    }
    if (h > 23 || *minute > 59 || second > 59) return false;
    civil.hour = h;
    civil.minute = *minute;
    civil.second = second;
    civil.microsecond = micro;
    return true;
}

// "Z", "+hh", "+hh:mm" or "+hhmm" (or "-").
bool ParseOffset(Cursor& c, std::optional<std::chrono::seconds>& offset) {
    if (c.Take('Z') || c.Take('z')) {
        offset = std::chrono::seconds(0);
        return true;
    }
    int sign = c.Take('+') ? 1 : (c.Take('-') ? -1 : 0);
    if (sign == 0) return false;
    auto hours = c.Number(2, 2);
    if (!hours) return false;
    int minutes = 0;
    if (c.Take(':')) {
        auto m = c.Number(2, 2);
        if (!m) return false;
        minutes = *m;
    } else if (std::isdigit(static_cast<unsigned char>(c.Peek()))) {
        auto m = c.Number(2, 2);
        if (!m) return false;
        minutes = *m;
    }
    if (*hours > 14 || minutes > 59) return false;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800 seconds.
    offset = std::chrono::seconds(sign * (*hours * 3600 + minutes * 60));
    return true;
}

std::optional<Parsed> Parse(std::string_view text) {
    Cursor c{text};
    c.SkipSpaces();
    Parsed out;
    size_t start = c.at;
    auto first = c.Number(1, 4);
    if (!first) return std::nullopt;
    // Exactly four leading digits mean year first; fewer are taken as the month of month/day/year.
    bool yearFirst = c.at - start == 4;
    if (yearFirst) {
        char separator = c.Peek();
        if (separator != '-' && separator != '/') return std::nullopt;
        ++c.at;
        auto month = c.Number(1, 2);
        // The second separator must equal the first, so "2024-05/01" is rejected.
        if (!month || !c.Take(separator)) return std::nullopt;
        auto day = c.Number(1, 2);
        if (!day) return std::nullopt;
        out.civil.year = *first;
        out.civil.month = *month;
        out.civil.day = *day;
    } else {
        // month/day/year
        if (!c.Take('/')) return std::nullopt;
        auto day = c.Number(1, 2);
        if (!day || !c.Take('/')) return std::nullopt;
        auto year = c.Number(4, 4);
        if (!year) return std::nullopt;
        out.civil.year = *year;
        out.civil.month = *first;
        out.civil.day = *day;
    }
    // The month range is tested before DaysInMonth, which relies on it for its table index.
    if (out.civil.year < 1 || out.civil.month < 1 || out.civil.month > 12 || out.civil.day < 1 ||
        out.civil.day > DaysInMonth(out.civil.year, out.civil.month))
        return std::nullopt;

    bool hasTime = false;
    if (c.Take('T')) {
        if (!ParseTimeOfDay(c, out.civil)) return std::nullopt;
        hasTime = true;
    } else {
        Cursor look = c;
        look.SkipSpaces();
        // A time without 'T' needs at least one space before its first digit; otherwise the cursor
        // is not moved.
        if (look.at > c.at && std::isdigit(static_cast<unsigned char>(look.Peek()))) {
            c = look;
            if (!ParseTimeOfDay(c, out.civil)) return std::nullopt;
            hasTime = true;
        }
    }
    c.SkipSpaces();
    if (!c.Done()) {
        // After a bare date only "Z" is accepted as an offset, so "2024-05-01+02:00" fails.
        if (!hasTime && c.Peek() != 'Z' && c.Peek() != 'z') return std::nullopt;
        if (!ParseOffset(c, out.offset)) return std::nullopt;
        c.SkipSpaces();
        if (!c.Done()) return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<eng::LocalTime> DateTimeHelper::ParseDateTime(std::string_view text) {
    std::chrono::seconds localOffset{0};
    if (eng::Engine::HasCurrent()) localOffset = eng::Engine::Current().Clock().Now().utcOffset;
    return ParseDateTime(text, localOffset);
}

std::optional<eng::LocalTime> DateTimeHelper::ParseDateTime(std::string_view text, std::chrono::seconds localOffset) {
    if (text.size() > kMaxTextLength) return std::nullopt;
    auto parsed = Parse(text);
    if (!parsed) return std::nullopt;
    const auto& t = parsed->civil;
    std::int64_t seconds = eng::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    // An offset in the text takes precedence over the local one. For 10:30 at +02:00, the day's
    // 37800 seconds less 7200 leave 30600, which is 08:30 UTC.
    seconds -= (parsed->offset ? *parsed->offset : localOffset).count();
    eng::LocalTime result;
    result.utc = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(seconds) +
                                                                        std::chrono::microseconds(t.microsecond)));
    // The result carries the local offset even when the text named another; the instant is
    // unaffected.
    result.utcOffset = localOffset;
    return result;
}

std::string DateTimeHelper::FormatRoundTrip(const eng::LocalTime& time) {
    eng::CivilTime c = time.Civil();
    long offsetMinutes = static_cast<long>(time.utcOffset.count() / 60);
    char sign = offsetMinutes < 0 ? '-' : '+';
    // The sign is held apart so the division works on a positive number: -90 minutes prints as
    // "-01:30", with no second minus in the minutes.
    if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
    char text[64];
    // Ticks of 100 ns: the microseconds and a zero.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%06d0%c%02ld:%02ld", c.year, c.month, c.day,
                  c.hour, c.minute, c.second, c.microsecond, sign, offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

}  // namespace Tools
