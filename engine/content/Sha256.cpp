/*
 * Wraps one OpenSSL digest context that is reused from message to message: Update feeds it, and
 * Final takes the digest and starts the next one. The static helpers each use an object of their
 * own.
 */
#include "engine/content/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace eng {

namespace {
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

Sha256::Sha256() : context(EVP_MD_CTX_new()) {
    if (!context) throw std::bad_alloc();
    Reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(Ctx(context)); }

void Sha256::Reset() {
    if (EVP_DigestInit_ex(Ctx(context), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // An empty span may have a null pointer, so it is not passed on.
    if (!bytes.empty()) EVP_DigestUpdate(Ctx(context), bytes.data(), bytes.size());
}

void Sha256::Update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(Ctx(context), bytes.data(), bytes.size());
}

Sha256::Digest Sha256::Final() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(Ctx(context), digest.data(), &length);
    // A finished context takes no more data until it is initialized again.
    Reset();
    return digest;
}

std::string Sha256::FinalHex() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (std::uint8_t byte : Final()) {
        // High half first: 0x5e gives "5", then "e".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

std::string Sha256::Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.FinalHex();
}

Sha256::Digest Sha256::Of(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.Final();
}

std::optional<std::string> Sha256::FileHex(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return std::nullopt;
    }
    Sha256 hash;
    std::array<char, 1 << 16> buffer;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and ends the loop, but its bytes still count, hence
        // gcount(): 150000 bytes arrive as 65536, 65536 and 18928.
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Reaching the end also sets the fail bit, so only bad() tells a read error from a normal end.
    if (in.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return hash.FinalHex();
}

}  // namespace eng
