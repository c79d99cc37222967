#pragma once
// What the host programs' command lines share on top of CLI11: one reading of numbers, number
// options checked as they are read and refused in each program's own words, a help flag that
// ends the parse, and a parse that hands back what went wrong for the program to word.
//
//     CLI::App app("The reference museum server.", "museum-server");
//     hostcommon::PrepareCommandLine(app);
//     hostcommon::AddHelpFlag(app);
//     hostcommon::AddNumberOption(app, "--port", options.port,
//                                 {.low = 0, .high = 65535, .needs = "needs a number from 0 to 65535"},
//                                 "the port to listen on")->type_name("N");
//     auto parsed = hostcommon::ParseCommandLine(app, args);
//     if (parsed.status == hostcommon::ParsedCommandLine::Status::Error) ...

#include <CLI/CLI.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostcommon {

// The one grammar of numbers on a command line: decimal digits after an optional '-', for reals
// also a fraction and an exponent; no blanks, no '+', no hex, nothing after the number. A number
// the type cannot hold, or a real that is not finite, is no number.
std::optional<long long> ParseWholeNumber(std::string_view text);
std::optional<double> ParseRealNumber(std::string_view text);

// What a number option takes and what its errors say after the option's name. `needs` is said
// when the text is no number and, unless `outside` is given, when the number lies outside the
// range; with `echoText` the text given follows in quotes: --run-for needs a number of seconds,
// not "x".
struct NumberCheck {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowOpen = false;  // true: `low` itself is refused
    bool highOpen = false;
    std::string needs;
    std::string outside;
    bool echoText = false;

    bool Contains(double value) const;
    // The whole error text for `name` given `text`; `isNumber` tells which of the words apply.
    std::string Error(const std::string& name, const std::string& text, bool isNumber) const;
};

// Adds `name` taking one number into `target`, read by ParseWholeNumber for whole targets and
// ParseRealNumber for the others. The text is checked when it is read, in the order of the
// command line; a refused one ends the parse with CLI::ValidationError carrying check.Error().
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, int& target, NumberCheck check,
                             const std::string& description);
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, std::size_t& target, NumberCheck check,
                             const std::string& description);
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, double& target, NumberCheck check,
                             const std::string& description);
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, std::optional<double>& target,
                             NumberCheck check, const std::string& description);

// Sets `app` up as every host program reads its command line: no built-in help flag (add one
// with AddHelpFlag or a flag of the program's own), a repeated option keeps its last value, a
// flag takes no value (--quiet=yes is an unknown argument), and arguments nothing takes are kept
// for ParseCommandLine to report. Call it before adding
// subcommands: they inherit it.
void PrepareCommandLine(CLI::App& app);

// Adds --fov DEGREES, a camera's vertical field of view above 0 and below 180, for the commands
// that turn what they find in photos into poses; `defaultText` says what happens without it.
CLI::Option* AddFieldOfViewOption(CLI::App& app, std::optional<double>& target, const std::string& defaultText);

// Adds -h,--help to `app`: the parse ends where the flag stands and ParseCommandLine answers
// Help, whatever follows it.
CLI::Option* AddHelpFlag(CLI::App& app, const std::string& description = "show this text");

// A command line that could not be taken, for the program to word.
struct CommandLineError {
    enum class Kind {
        Unexpected,    // `argument` is taken by no option, command or positional, or is a flag
                       // given a value
        MissingValue,  // `argument` is an option given last, without its value
        Refused,       // `message` says it all (a refused number, a program's own check)
    };
    Kind kind = Kind::Refused;
    std::string argument;
    std::string message;

    // The words most of the programs use: unknown option "--fly", --port needs a value, or the
    // message as it is.
    std::string Text() const;
};

struct ParsedCommandLine {
    enum class Status { Parsed, Help, Error };
    Status status = Status::Parsed;
    CommandLineError error;  // with Status::Error
};

// Parses `args` (the arguments after the program's name) into `app` and the targets of its
// options. Throws nothing for a bad command line: the first problem in the order of the line
// comes back as the error (an argument nothing takes comes before a refused value after it).
ParsedCommandLine ParseCommandLine(CLI::App& app, const std::vector<std::string>& args);

}  // namespace hostcommon
