#include "engine/content/Sha256.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace eng {

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context(std::make_unique<Context>()) {
    context->md = EVP_MD_CTX_new();
    if (!context->md || EVP_DigestInit_ex(context->md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() { EVP_MD_CTX_free(context->md); }

void Sha256::Update(std::string_view bytes) { EVP_DigestUpdate(context->md, bytes.data(), bytes.size()); }

std::string Sha256::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context->md, digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Sha256::Hex(std::string_view bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.FinalHex();
}

std::optional<std::string> Sha256::FileHex(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return std::nullopt;
    }
    Sha256 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) {
        error = "the file cannot be read";
        return std::nullopt;
    }
    return sha.FinalHex();
}

}  // namespace eng
