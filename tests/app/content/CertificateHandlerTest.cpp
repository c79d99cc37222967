// Public-key pinning on a real certificate made by museum-server make-cert.

#include "app/content/CertificateHandler.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "engine/core/LogCapture.h"
#include "tests/support/ServerProcess.h"

namespace {

// The DER public key of the certificate in `pemFile`.
std::string PublicKeyDer(const std::string& pemFile) {
    FILE* file = std::fopen(pemFile.c_str(), "r");
    if (!file) return {};
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!cert) return {};
    // With a null pointer i2d_PUBKEY allocates the buffer itself and stores its address here,
    // which is why OPENSSL_free releases it below. X509_get0_pubkey only lends the key out of the
    // certificate, so the key is not freed on its own and the certificate must outlive the
    // encoding.
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    // A failed encoding returns a negative length. Clamped to zero it becomes an empty string, the
    // same answer as for an unreadable file, and the test stops on it at
    // ASSERT_FALSE(keyA.empty()).
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length > 0 ? length : 0));
    OPENSSL_free(der);
    X509_free(cert);
    return out;
}

// "30 82 02 22 ..." in lower case, as a pin is often pasted.
std::string SpacedLowerHex(const std::string& bytes) {
    std::string hex = CertificateHandler::UpperHex(bytes), out;
    // UpperHex gives two digits for a byte, so i + 1 stays in range. The space goes before a pair,
    // not after it: bytes 30 82 become "30 82" with no trailing space.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += ' ';
        out += static_cast<char>(std::tolower(hex[i]));
        out += static_cast<char>(std::tolower(hex[i + 1]));
    }
    return out;
}

TEST(CertificateHandlerTest, AcceptsOnlyAVerifiedChainWithThePinnedKey) {
    museum_test::ScratchDir scratch;
    for (const char* name : {"a", "b"}) {
        auto made = museum_test::RunTool({"make-cert", "--out", (scratch / name).string(), "127.0.0.1"});
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    std::string keyA = PublicKeyDer((scratch / "a/cert.pem").string());
    std::string keyB = PublicKeyDer((scratch / "b/cert.pem").string());
    ASSERT_FALSE(keyA.empty());
    // Two runs of make-cert must give different keys, or the refusal of keyB below would prove
    // nothing.
    ASSERT_NE(keyA, keyB);

    auto log = eng::LogCapture::Install();
    CertificateHandler handler(SpacedLowerHex(keyA));
    // The pin went in as spaced lower case, so equality with UpperHex shows that the handler
    // brings it to one form before comparing.
    EXPECT_EQ(handler.PinnedKey(), CertificateHandler::UpperHex(keyA));
    EXPECT_TRUE(handler.ValidateCertificate(true, keyA));
    EXPECT_TRUE(log->Contains("[CertificateHandler] Verify: True IsSigned: True"));
    // The pin adds to the chain check; it never stands in for it.
    EXPECT_FALSE(handler.ValidateCertificate(false, keyA));
    EXPECT_TRUE(log->Contains("[CertificateHandler] Verify: False IsSigned: True"));
    EXPECT_FALSE(handler.ValidateCertificate(true, keyB));
    EXPECT_TRUE(log->Contains("[CertificateHandler] Verify: True IsSigned: False"));
    EXPECT_FALSE(CertificateHandler().ValidateCertificate(true, keyA)) << "no pin set: nothing matches";
}

}  // namespace
