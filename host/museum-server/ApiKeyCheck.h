#pragma once
// The "Api-Key" check of the document-database routes.
//
// The key is held only in memory. The comparison hashes both sides with SHA-256 and compares
// the digests in constant time, so neither the key's bytes nor its length show in the timing.

#include <optional>
#include <string>
#include <string_view>

#include "engine/content/Sha256.h"

namespace museum {

class ApiKeyCheck {
public:
    ApiKeyCheck() = default;  // no key configured: every request passes
    explicit ApiKeyCheck(std::string_view key);

    bool Configured() const { return configured; }
    // True when no key is configured, or `presented` equals the key.
    bool Accepts(std::optional<std::string_view> presented) const;

    // Reads the key from `file` (trailing white space removed), else from the environment
    // variable `envName`. Nothing configured gives an empty key. A key file that cannot be read,
    // is empty or is larger than 4 KiB is an error.
    static std::optional<std::string> Load(const std::string& file, const char* envName,
                                           std::string& error);

private:
    bool configured = false;
    eng::Sha256::Digest keyDigest{};
};

}  // namespace museum
