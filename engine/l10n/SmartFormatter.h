#pragma once
// The small formatter of smart strings: "{group.name}" and "{group.name:format}" are replaced by
// the variable's value; "{{" and "}}" stand for single braces. Anything else is copied as it is.
//
// Formats (a subset of the usual custom formats, culture-free):
// - dates: "yyyy" "yy" "MM" "M" "dd" "d" "HH" "H" "hh" "h" "mm" "m" "ss" "s" "f".."fffffff" "tt"
//   "zzz", text in '...' or "..." and "\x" literally; the one-letter standard formats "t" (HH:mm),
//   "T" (HH:mm:ss), "d" (yyyy-MM-dd), "g", "G", "s", "o"; none: "G" (yyyy-MM-dd HH:mm:ss).
// - integers: none (decimal), "D<n>" or a run of "0"s (at least that many digits).
// - decimals: none (shortest), "F<n>" (n digits after the point).
// - texts: the format is ignored.
// A placeholder whose variable is unknown stays in the text and is reported in `errors`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/l10n/Variable.h"

namespace eng {

class SmartFormatter {
public:
    using Lookup = std::function<std::shared_ptr<IVariable>(std::string_view group, std::string_view name)>;

    struct Result {
        std::string text;
        std::vector<std::shared_ptr<IVariable>> used;  // each variable once, in order of appearance
        std::vector<std::string> errors;
    };

    static Result Format(std::string_view text, const Lookup& lookup);

    static std::string FormatValue(const VariableValue& value, std::string_view format);
    static std::string FormatDateTime(const LocalTime& time, std::string_view format);
};

}  // namespace eng
