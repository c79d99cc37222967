#pragma once
// SHA-256 of bytes and of files, as 64 lower-case hexadecimal digits (OpenSSL's EVP digest).
//
//   std::string hex = eng::Sha256::Hex("abc");
//   std::string error;
//   auto fileHex = eng::Sha256::FileHex("/cache/x.bundle.part", error);

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything given so far; the object is spent afterwards.
    std::string FinalHex();

    static std::string Hex(std::string_view bytes);
    // The digest of a file read in pieces, or nothing with `error` set.
    static std::optional<std::string> FileHex(const std::filesystem::path& file, std::string& error);

private:
    struct Context;
    std::unique_ptr<Context> context;
};

}  // namespace eng
