#pragma once
// A reference to a localized asset: an asset table collection ("Audio") and an entry key. The
// table gives the entry's key name; the caller completes it into the asset's content key (the
// audio player adds the language suffix).

#include <optional>
#include <string>

namespace eng {

struct LocalizedAssetReference {
    std::string TableReference;
    std::string TableEntryReference;

    bool IsEmpty() const { return TableReference.empty() || TableEntryReference.empty(); }
    // The entry's key name from the asset table, or none (logged by the system when the table
    // cannot be read).
    std::optional<std::string> KeyName() const;

    bool operator==(const LocalizedAssetReference&) const = default;
};

}  // namespace eng
