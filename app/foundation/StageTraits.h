#pragma once
// What the staged registry needs to know about a stage enumeration: its declared values and their
// names (C++ has no enumeration reflection). Specialize once per enumeration:
//
//   enum class BootStage { Config = 0, Content = 1, Ready = 2 };
//   template <> struct Kit::InitializationManagement::StageTraits<BootStage> {
//       static constexpr std::array<std::pair<BootStage, std::string_view>, 3> kStages{{
//           {BootStage::Config, "Config"}, {BootStage::Content, "Content"}, {BootStage::Ready, "Ready"}}};
//   };

#include <string>
#include <string_view>
#include <type_traits>

namespace Kit::InitializationManagement {

template <class S>
struct StageTraits;

// The declared name of `stage`, or its number when it is not a declared value.
template <class S>
std::string StageName(S stage) {
    for (auto& [value, name] : StageTraits<S>::kStages)
        if (value == stage) return std::string(name);
    return std::to_string(static_cast<std::underlying_type_t<S>>(stage));
}

}  // namespace Kit::InitializationManagement
