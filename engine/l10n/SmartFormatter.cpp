/*
 * Expands the placeholders of smart strings and formats the values put in their place. Format
 * scans the text once from left to right, asks the lookup for the variable and hands its value to
 * FormatValue, which passes times on to FormatDateTime. That function first widens a one-letter
 * standard format to a full pattern, then handles the pattern as runs of equal letters.
 * Placeholder problems raise no exception here: they are collected in `errors` and the raw
 * placeholder stays in the text.
 */
#include "engine/l10n/SmartFormatter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace eng {

namespace {

std::string Padded(long long value, int digits) {
    bool negative = value < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest long long,
    // whose positive counterpart does not fit the signed type.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    std::string text = std::to_string(magnitude);
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    return negative ? "-" + text : text;
}

// Length of the run of `c` starting at `i`.
size_t RunLength(std::string_view s, size_t i) {
    size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i]) ++n;
    return n;
}

std::string ExpandStandard(std::string_view format) {
    if (format.empty()) return "yyyy-MM-dd HH:mm:ss";
    // Longer formats are custom patterns already. A single letter not listed below is kept too, so
    // "H" is the plain hour, while "d" is the whole date and not the day.
    if (format.size() != 1) return std::string(format);
    switch (format[0]) {
        case 't': return "HH:mm";
        case 'T': return "HH:mm:ss";
        case 'd': return "yyyy-MM-dd";
        case 'g': return "yyyy-MM-dd HH:mm";
        case 'G': return "yyyy-MM-dd HH:mm:ss";
        case 's': return "yyyy-MM-ddTHH:mm:ss";
        case 'o':
        case 'O': return "yyyy-MM-ddTHH:mm:ss.fffffffzzz";
        default: return std::string(format);
    }
}

}  // namespace

std::string SmartFormatter::FormatDateTime(const LocalTime& time, std::string_view requested) {
    std::string format = ExpandStandard(requested);
    CivilTime c = time.Civil();
    std::string out;
    for (size_t i = 0; i < format.size();) {
        char ch = format[i];
        size_t n = RunLength(format, i);
        switch (ch) {
            case 'y':
                // Three or more letters give the full year, fewer the last two digits: 2005 is
                // "2005" for "yyyy", "05" for "yy" and "5" for "y".
                out += n >= 3 ? Padded(c.year, static_cast<int>(n)) : Padded(c.year % 100, static_cast<int>(n));
                break;
            case 'M': out += Padded(c.month, n >= 2 ? 2 : 1); break;
            case 'd': out += Padded(c.day, n >= 2 ? 2 : 1); break;
            case 'H': out += Padded(c.hour, n >= 2 ? 2 : 1); break;
            // The 12-hour clock has no zero: hours 0 and 12 both show as 12, and 13 as 1.
            case 'h': out += Padded(c.hour % 12 == 0 ? 12 : c.hour % 12, n >= 2 ? 2 : 1); break;
            case 'm': out += Padded(c.minute, n >= 2 ? 2 : 1); break;
            case 's': out += Padded(c.second, n >= 2 ? 2 : 1); break;
            case 'f': {
                // Microseconds give six digits and the added zero a seventh: 1500 becomes
                // "0015000", of which "fff" takes "001".
                std::string fraction = Padded(c.microsecond, 6) + "0";
                out += fraction.substr(0, std::min<size_t>(n, 7));
                break;
            }
            case 't': out += n >= 2 ? (c.hour < 12 ? "AM" : "PM") : (c.hour < 12 ? "A" : "P"); break;
            case 'z': {
                long long offset = time.utcOffset.count();
                char sign = offset < 0 ? '-' : '+';
                // The sign is taken beforehand so that the divisions work on a positive number:
                // -12600 seconds gives "-03:30" for "zzz".
                offset = std::llabs(offset);
                if (n >= 3)
                    out += sign + Padded(offset / 3600, 2) + ":" + Padded(offset / 60 % 60, 2);
                else
                    out += sign + Padded(offset / 3600, n >= 2 ? 2 : 1);
                break;
            }
            case '\'':
            case '"': {
                size_t end = format.find(ch, i + 1);
                // An unclosed quote takes the rest of the pattern literally; `i` then lies past
                // the end and the loop stops.
                if (end == std::string::npos) end = format.size();
                out.append(format, i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            case '\\':
                if (i + 1 < format.size()) out += format[i + 1];
                i += 2;
                continue;
            default: out.append(n, ch); break;
        }
        i += n;
    }
    return out;
}

std::string SmartFormatter::FormatValue(const VariableValue& value, std::string_view format) {
    if (auto* i = std::get_if<std::int64_t>(&value)) {
        int digits = 0;
        // "D4" turns 42 into "0042" and "000" turns -7 into "-007", as the sign is not counted.
        if (!format.empty() && (format[0] == 'D' || format[0] == 'd'))
            digits = std::atoi(std::string(format.substr(1)).c_str());
        else if (!format.empty() && std::all_of(format.begin(), format.end(), [](char ch) { return ch == '0'; }))
            digits = static_cast<int>(format.size());
        return Padded(*i, std::clamp(digits, 0, 32));
    }
    if (auto* d = std::get_if<double>(&value)) {
        char buffer[64];
        if (!format.empty() && (format[0] == 'F' || format[0] == 'f')) {
            int digits = std::clamp(std::atoi(std::string(format.substr(1)).c_str()), 0, 15);
            std::snprintf(buffer, sizeof buffer, "%.*f", digits, *d);
        } else {
            std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        }
        return buffer;
    }
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    if (auto* t = std::get_if<LocalTime>(&value)) return FormatDateTime(*t, format);
    return {};
}

SmartFormatter::Result SmartFormatter::Format(std::string_view text, const Lookup& lookup) {
    Result result;
    result.text.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char ch = text[i];
        // Doubled braces are taken before placeholders, so "{{a}}" becomes "{a}" without a lookup.
        if ((ch == '{' || ch == '}') && i + 1 < text.size() && text[i + 1] == ch) {
            result.text += ch;
            i += 2;
            continue;
        }
        if (ch != '{') {
            result.text += ch;
            ++i;
            continue;
        }
        size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) {
            result.errors.push_back("unclosed \"{\" at " + std::to_string(i));
            result.text.append(text.substr(i));
            break;
        }
        std::string_view inside = text.substr(i + 1, close - i - 1);
        std::string_view selector = inside, format;
        // Only the first colon separates, so the format can hold more of them:
        // "global.CurrentTime:HH:mm" splits into "global.CurrentTime" and "HH:mm".
        if (auto colon = inside.find(':'); colon != std::string_view::npos) {
            selector = inside.substr(0, colon);
            format = inside.substr(colon + 1);
        }
        auto dot = selector.find('.');
        std::shared_ptr<IVariable> variable;
        // A selector without a dot is not looked up and ends as an unknown variable.
        if (dot != std::string_view::npos && lookup) variable = lookup(selector.substr(0, dot), selector.substr(dot + 1));
        if (!variable) {
            result.errors.push_back("no variable \"" + std::string(selector) + "\"");
            result.text.append(text.substr(i, close - i + 1));
        } else {
            result.text += FormatValue(variable->GetSourceValue(), format);
            if (std::find(result.used.begin(), result.used.end(), variable) == result.used.end())
                result.used.push_back(variable);
        }
        i = close + 1;
    }
    return result;
}

}  // namespace eng
