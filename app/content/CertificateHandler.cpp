/*
 * Compares a server's public key with the pinned one as upper-case hexadecimal text. The
 * constructor normalises the pin once, and ValidateCertificate brings the raw key bytes into the
 * same form before it compares them.
 */
#include "app/content/CertificateHandler.h"

#include <cctype>

#include "engine/core/Log.h"

CertificateHandler::CertificateHandler(std::string_view pinnedPublicKeyHex) : pinned(NormalizeHex(pinnedPublicKeyHex)) {}

std::string CertificateHandler::NormalizeHex(std::string_view hex) {
    std::string out;
    for (char c : hex)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string CertificateHandler::UpperHex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Reading each byte as unsigned keeps c >> 4 within 0 to 15: the byte 0xAF gives "AF".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool CertificateHandler::ValidateCertificate(bool chainVerified, std::string_view publicKeyDer) const {
    const bool isSigned = !pinned.empty() && UpperHex(publicKeyDer) == pinned;
    eng::Log::Info("[CertificateHandler] Verify: {} IsSigned: {}", chainVerified ? "True" : "False",
                   isSigned ? "True" : "False");
    return chainVerified && isSigned;
}
