#pragma once
// The "Api-Key" check of the document-database routes.
//
// The key is held only in memory. The comparison hashes both sides with SHA-256 and compares
// the digests in constant time, so neither the key's bytes nor its length show in the timing.

#include <array>
#include <optional>
#include <string>
#include <string_view>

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
    using Digest = std::array<unsigned char, 32>;
    static Digest Hash(std::string_view text);

    bool configured = false;
    Digest keyDigest{};
};

}  // namespace museum
