#pragma once
// SHA-256 through OpenSSL's EVP interface, fed in pieces so that a file of any size is hashed with
// a fixed buffer.
//
//   eng::Sha256 hash;
//   hash.Update(bytes);
//   std::string hex = hash.FinalHex();   // 64 lower-case hexadecimal digits

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace eng {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view bytes);
    using Digest = std::array<std::uint8_t, 32>;

    // The digest as 64 lower-case hexadecimal digits; the object starts again afterwards.
    std::string FinalHex();
    // The digest's bytes; the object starts again afterwards.
    Digest Final();

    static std::string Hex(std::string_view bytes);
    static Digest Of(std::string_view bytes);
    // The digest of a whole file, or nothing with `error` set.
    static std::optional<std::string> FileHex(const std::filesystem::path& path, std::string& error);

private:
    void Reset();
    void* context;  // EVP_MD_CTX
};

}  // namespace eng
