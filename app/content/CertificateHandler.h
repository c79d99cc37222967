#pragma once
// Pins the content servers' public key: a certificate is accepted only when the TLS library's
// own checks (chain and host name) passed and its public key equals the pinned one. The pin adds
// to those checks and never replaces them. No request installs the handler yet; a transport that
// wants pinning asks it for each server certificate.
//
//   CertificateHandler handler(pinnedKeyHex);            // a setting, not built in
//   bool ok = handler.ValidateCertificate(chainVerified, publicKeyDer);
//
// The pin is the hexadecimal text of the DER-encoded public key (SubjectPublicKeyInfo), byte
// pairs optionally separated by spaces, in either letter case.

#include <string>
#include <string_view>

class CertificateHandler {
public:
    explicit CertificateHandler(std::string_view pinnedPublicKeyHex = {});

    // Logs "[CertificateHandler] Verify: <chain verified> IsSigned: <key matches>" and answers
    // whether both hold. An empty pin matches no key.
    bool ValidateCertificate(bool chainVerified, std::string_view publicKeyDer) const;

    const std::string& PinnedKey() const { return pinned; }
    // Spaces removed, upper case.
    static std::string NormalizeHex(std::string_view hex);
    static std::string UpperHex(std::string_view bytes);

private:
    std::string pinned;
};
