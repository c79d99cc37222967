/*
 * Puts one set of rules and error texts over CLI11. Number options take their argument as text,
 * convert and range-check it here, and throw CLI::ValidationError as soon as a bad one is read.
 * ParseCommandLine catches what CLI11 and these callbacks throw and returns a status with at most
 * one error. PrepareCommandLine has to run before options are added, since CLI11 copies the option
 * defaults into an option when it is created.
 */
#include "host/common/CommandLine.h"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

namespace hostcommon {

// The whole text must be the number: "12x" stops before the end, and "", " 12" and "+12" don't
// start as one. A value beyond long long is refused through `ec`.
std::optional<long long> ParseWholeNumber(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> ParseRealNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", which the finite test turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// With low = 0 and lowOpen set, 0 is refused and 0.1 passes; without lowOpen, 0 passes too.
bool NumberCheck::Contains(double value) const {
    const bool aboveLow = lowOpen ? value > low : value >= low;
    const bool belowHigh = highOpen ? value < high : value <= high;
    return aboveLow && belowHigh;
}

// `isNumber` tells a number out of range from text that is no number. For the field of view
// option, 200 gives "--fov must lie between 0 and 180 degrees" and "wide" gives "--fov needs a
// number". A check without `outside` words uses `needs` for both.
std::string NumberCheck::Error(const std::string& name, const std::string& text, bool isNumber) const {
    std::string message = name + " " + (isNumber && !outside.empty() ? outside : needs);
    if (echoText) message += ", not \"" + text + "\"";
    return message;
}

namespace {

// The number `text` gives for a T, or CLI::ValidationError with the check's words.
template <class T>
T CheckedNumber(const std::string& name, const std::string& text, const NumberCheck& check) {
    if constexpr (std::is_integral_v<T>) {
        const auto value = ParseWholeNumber(text);
        // in_range comes before the cast, so 3000000000 for a 32-bit int or -1 for a size_t is
        // refused instead of wrapping. Both were read as numbers and get the `outside` words; a
        // number too long for long long counts as no number.
        if (!value || !std::in_range<T>(*value) || !check.Contains(static_cast<double>(*value)))
            throw CLI::ValidationError(check.Error(name, text, value.has_value()));
        return static_cast<T>(*value);
    } else {
        const auto value = ParseRealNumber(text);
        if (!value || !check.Contains(*value)) throw CLI::ValidationError(check.Error(name, text, value.has_value()));
        return static_cast<T>(*value);
    }
}

// T is the type to parse and Target the variable to fill, which lets a double go into an
// optional<double>. The callback keeps a reference, so `target` must outlive the parsing. It is
// written only after the check passes: an absent or refused option leaves it as it was.
template <class T, class Target>
CLI::Option* AddChecked(CLI::App& app, const std::string& name, Target& target, NumberCheck check,
                        const std::string& description) {
    auto* option = app.add_option_function<std::string>(
        name, [name, check = std::move(check), &target](const std::string& text) {
            target = CheckedNumber<T>(name, text, check);
        },
        description);
    // Checked as it is read, so that the first wrong argument of the line is the one reported.
    option->trigger_on_parse();
    return option;
}

}  // namespace

CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, int& target, NumberCheck check,
                             const std::string& description) {
    return AddChecked<int>(app, name, target, std::move(check), description);
}

CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, std::size_t& target, NumberCheck check,
                             const std::string& description) {
    return AddChecked<std::size_t>(app, name, target, std::move(check), description);
}

CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, double& target, NumberCheck check,
                             const std::string& description) {
    return AddChecked<double>(app, name, target, std::move(check), description);
}

// The optional stays as it was when the option is absent, so a caller that passes it empty can
// tell "not given" from any number.
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, std::optional<double>& target,
                             NumberCheck check, const std::string& description) {
    return AddChecked<double>(app, name, target, std::move(check), description);
}

void PrepareCommandLine(CLI::App& app) {
    // Removes CLI11's built-in help flag, leaving -h and --help free for AddHelpFlag.
    app.set_help_flag();
    // Unknown arguments are collected instead of ending the parse; ParseCommandLine reads them
    // back through remaining().
    app.allow_extras();
    // A repeated option counts with its last value, and a flag written with a value, as
    // --quiet=yes, is an error.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
}

CLI::Option* AddHelpFlag(CLI::App& app, const std::string& description) {
    auto* flag = app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); }, description);
    // Help ends the parse where it stands, so a wrong argument after it isn't reported.
    flag->trigger_on_parse();
    return flag;
}

std::string CommandLineError::Text() const {
    switch (kind) {
        case Kind::Unexpected:
            return "unknown option \"" + argument + "\"";
        case Kind::MissingValue:
            return argument + " needs a value";
        case Kind::Refused:
            // The message already names the option when it comes from a NumberCheck.
            break;
    }
    return message;
}

ParsedCommandLine ParseCommandLine(CLI::App& app, const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    auto fail = [&parsed](CommandLineError::Kind kind, std::string argument, std::string message) {
        parsed.status = ParsedCommandLine::Status::Error;
        parsed.error = {kind, std::move(argument), std::move(message)};
    };
    // CLI11 takes the arguments last first and leaves in `rest` what it did not reach.
    std::vector<std::string> rest(args.rbegin(), args.rend());
    try {
        app.parse(rest);
    } catch (const CLI::CallForHelp&) {
        parsed.status = ParsedCommandLine::Status::Help;
    } catch (const CLI::ArgumentMismatch& e) {
        // Thrown while reading one argument, the last one taken: an option that found no value
        // before the line ended, or a flag given one (--quiet=yes).
        const std::string at = rest.size() < args.size() ? args[args.size() - rest.size() - 1] : std::string();
        // The index picks the argument taken last. For "--port 80 --fov" nothing is left in
        // `rest`, so it is args[3 - 0 - 1], "--fov", which needs a value. For "--quiet=yes --port"
        // one is left, so it is args[2 - 1 - 1], the flag, reported as unknown with its "=yes".
        if (at.empty())
            fail(CommandLineError::Kind::Refused, at, e.what());
        else if (at.find('=') != std::string::npos)
            fail(CommandLineError::Kind::Unexpected, at, e.what());
        else if (rest.empty())
            fail(CommandLineError::Kind::MissingValue, at, e.what());
        else
            fail(CommandLineError::Kind::Refused, at, e.what());
    } catch (const CLI::ParseError& e) {
        fail(CommandLineError::Kind::Refused, "", e.what());
    }
    // What nothing took was read before whatever ended the parse.
    const auto unexpected = app.remaining(true);
    // Replaces a help request or an error set above: "--bogus --help" reports "--bogus" instead of
    // showing help.
    if (!unexpected.empty()) fail(CommandLineError::Kind::Unexpected, unexpected.front(), "");
    return parsed;
}

// `defaultText` only goes into the help text; applying a default is left to the caller, who finds
// `target` untouched. Both ends are open because a perspective view needs the tangent of half the
// angle, which is 0 at 0 degrees and has no finite value at 180.
CLI::Option* AddFieldOfViewOption(CLI::App& app, std::optional<double>& target, const std::string& defaultText) {
    return AddNumberOption(app, "--fov", target,
                           {.low = 0,
                            .high = 180,
                            .lowOpen = true,
                            .highOpen = true,
                            .needs = "needs a number",
                            .outside = "must lie between 0 and 180 degrees"},
                           "the camera's vertical field of view, above 0 and below 180\n(default: " + defaultText + ")")
        ->type_name("DEGREES");
}

}  // namespace hostcommon
