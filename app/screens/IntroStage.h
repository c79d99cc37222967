#pragma once
// The intro's stages, completed in order as the visitor goes through it, and the start-up errors
// it reports. Their numbers are stored and compared, so they stay as they are.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FieldVisitor.h"

enum class IntroStage : std::int32_t {
    AwaitInitialization = 0,
    Initialized = 1,
    StartClicked = 2,
    LanguageSelected = 3,
    MicGranted = 4,
    CamGranted = 5,
    ARModeSelected = 6,
    MapModeSelected = 7,
    ScanCompleted = 8,
    ErrorShowed = 9,
    IntroFinished = 10,
    MapHomeClicked = 11,
};

enum class IntroErrorType : std::int32_t { None = 0, NotEnoughSpace = 1, NoInternet = 2 };

// "ARModeSelected", "NoInternet", ...; the number for a value without a name.
std::string IntroStageName(IntroStage stage);
std::string IntroErrorTypeName(IntroErrorType error);

template <>
struct eng::EnumNames<IntroStage> {
    static const std::vector<std::pair<std::string, int>>& Values();
};
template <>
struct eng::EnumNames<IntroErrorType> {
    static const std::vector<std::pair<std::string, int>>& Values();
};
