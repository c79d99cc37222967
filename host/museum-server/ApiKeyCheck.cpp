#include "host/museum-server/ApiKeyCheck.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace museum {

namespace {
constexpr std::size_t kMaxKeyFileBytes = 4096;

std::string TrimTrailingSpace(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}
}  // namespace

ApiKeyCheck::ApiKeyCheck(std::string_view key) : configured(!key.empty()), keyDigest(Hash(key)) {}

ApiKeyCheck::Digest ApiKeyCheck::Hash(std::string_view text) {
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

bool ApiKeyCheck::Accepts(std::optional<std::string_view> presented) const {
    if (!configured) return true;
    if (!presented) return false;
    Digest digest = Hash(*presented);
    return CRYPTO_memcmp(digest.data(), keyDigest.data(), digest.size()) == 0;
}

std::optional<std::string> ApiKeyCheck::Load(const std::string& file, const char* envName,
                                             std::string& error) {
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot read the API key file " + file;
            return std::nullopt;
        }
        std::string text(kMaxKeyFileBytes + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxKeyFileBytes) {
            error = "the API key file " + file + " is larger than 4 KiB";
            return std::nullopt;
        }
        text = TrimTrailingSpace(std::move(text));
        if (text.empty()) {
            error = "the API key file " + file + " is empty";
            return std::nullopt;
        }
        return text;
    }
    if (const char* value = std::getenv(envName); value != nullptr) {
        return TrimTrailingSpace(value);
    }
    return std::string();
}

}  // namespace museum
