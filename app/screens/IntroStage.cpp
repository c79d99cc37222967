/*
 * Turns intro stages and error types into text through one table per enum, which eng::EnumNames
 * also exposes. Both name functions cast their value to int and share the search in NameOf.
 */
#include "app/screens/IntroStage.h"

namespace {

std::string NameOf(const std::vector<std::pair<std::string, int>>& names, int value) {
    for (const auto& [name, number] : names)
        if (number == value) return name;
    // A number missing from the table is still readable: 12 as a stage gives "12".
    return std::to_string(value);
}

}  // namespace

const std::vector<std::pair<std::string, int>>& eng::EnumNames<IntroStage>::Values() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An enumerator added without a row here would be shown as its number.
    static const std::vector<std::pair<std::string, int>> names = {
        {"AwaitInitialization", 0}, {"Initialized", 1},     {"StartClicked", 2},   {"LanguageSelected", 3},
        {"MicGranted", 4},          {"CamGranted", 5},      {"ARModeSelected", 6}, {"MapModeSelected", 7},
        {"ScanCompleted", 8},       {"ErrorShowed", 9},     {"IntroFinished", 10}, {"MapHomeClicked", 11},
    };
    return names;
}

const std::vector<std::pair<std::string, int>>& eng::EnumNames<IntroErrorType>::Values() {
    static const std::vector<std::pair<std::string, int>> names = {
        {"None", 0}, {"NotEnoughSpace", 1}, {"NoInternet", 2}};
    return names;
}

std::string IntroStageName(IntroStage stage) {
    return NameOf(eng::EnumNames<IntroStage>::Values(), static_cast<int>(stage));
}

std::string IntroErrorTypeName(IntroErrorType error) {
    return NameOf(eng::EnumNames<IntroErrorType>::Values(), static_cast<int>(error));
}
