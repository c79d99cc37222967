/*
 * Decides whether a request's key matches the configured one, and finds that key at start-up. Load
 * returns the key text, and the constructor keeps only its digest, against which Accepts compares
 * the digest of what was presented. An empty key counts as not configured.
 */
#include "host/museum-server/ApiKeyCheck.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/AsciiText.h"

namespace museum {

namespace {
constexpr std::size_t kMaxKeyFileBytes = 4096;
}  // namespace

ApiKeyCheck::ApiKeyCheck(std::string_view key) : configured(!key.empty()), keyDigest(eng::Sha256::Of(key)) {}

bool ApiKeyCheck::Accepts(std::optional<std::string_view> presented) const {
    if (!configured) return true;
    if (!presented) return false;
    eng::Sha256::Digest digest = eng::Sha256::Of(*presented);
    return CRYPTO_memcmp(digest.data(), keyDigest.data(), digest.size()) == 0;
}

std::optional<std::string> ApiKeyCheck::Load(const std::string& file, const char* envName,
                                             std::string& error) {
    // A named file takes precedence for good: when it fails, the error is returned and the
    // environment is not tried.
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot read the API key file " + file;
            return std::nullopt;
        }
        // One byte more than the limit is asked for, so 4096 bytes pass and a longer file shows
        // itself by filling all 4097. The limit counts trailing white space too.
        std::string text(kMaxKeyFileBytes + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxKeyFileBytes) {
            error = "the API key file " + file + " is larger than 4 KiB";
            return std::nullopt;
        }
        text = std::string(eng::TrimAsciiEnd(text));
        if (text.empty()) {
            error = "the API key file " + file + " is empty";
            return std::nullopt;
        }
        return text;
    }
    if (const char* value = std::getenv(envName); value != nullptr) {
        return std::string(eng::TrimAsciiEnd(value));
    }
    return std::string();
}

}  // namespace museum
