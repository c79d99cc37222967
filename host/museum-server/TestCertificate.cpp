/*
 * Builds a self-signed P-256 certificate with OpenSSL and stores it beside its private key as two
 * PEM files. Write creates the folder, generates the key, fills in the certificate, adds the
 * extensions and signs, and only then writes the files, so an error reported before that point
 * leaves existing PEM files as they were. The helpers wrap OpenSSL's manual freeing and turn its
 * error queue into text for the caller's error string.
 */
#include "host/museum-server/TestCertificate.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/AtomicFile.h"

namespace museum {

namespace {
constexpr long kValidSeconds = 30L * 24 * 3600;

// Free must return void to fit this signature, which is why the BIO below is released with
// BIO_free_all and not with BIO_free, which returns an int.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Takes the oldest entry off OpenSSL's per-thread error queue, so call it on the failing thread
// before other OpenSSL work.
std::string OpenSslError(const std::string& what) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return what + ": " + text;
}

bool IsIpAddress(const std::string& host) {
    // 16 bytes hold an IPv6 address, the larger of the two forms; only the parse result matters,
    // not the bytes.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool AddExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject because it signs itself. The "hash" key
    // identifier is computed from the subject's public key, so the key must be set before this
    // runs.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked.
    bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// The PEM text in memory, then written whole with its mode from the start, so the key is never
// readable by others. The key's text is wiped from memory afterwards.
bool WritePem(const std::filesystem::path& path, std::filesystem::perms mode, const std::function<int(BIO*)>& write,
              std::string& error) {
    std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        error = OpenSslError("cannot encode " + path.filename().string());
        return false;
    }
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    std::string text(data, static_cast<std::size_t>(size));
    std::string why;
    bool ok = eng::AtomicFile::Write(path, text, &why, mode);
    OPENSSL_cleanse(text.data(), text.size());
    if (!ok) error = "cannot write " + path.string() + ": " + why;
    return ok;
}
}  // namespace

bool TestCertificate::Write(const std::filesystem::path& folder, const std::vector<std::string>& hosts,
                            std::string& error) {
    // The first host becomes the common name below, so front() needs a non-empty list.
    if (hosts.empty()) {
        error = "a certificate needs at least one host name";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }

    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        error = OpenSslError("key generation failed");
        return false;
    }
    CertPtr cert(X509_new());
    // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial's DER integer within 16 bytes, with no extra sign
    // byte: 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
    BN_free(serialNumber);
    // Both times are offsets from now; the hour in the past tolerates a client whose clock runs
    // slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("museum-server test certificate"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(hosts.front().c_str()),
                               -1, -1, 0);
    // name points into the certificate, so both entries must be in place before it is copied as
    // the issuer.
    X509_set_issuer_name(cert.get(), name);

    std::string altNames;
    for (const auto& host : hosts) {
        if (!altNames.empty()) altNames += ",";
        altNames += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
    }
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), NID_subject_alt_name, altNames)) {
        error = OpenSslError("certificate extension failed");
        return false;
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = OpenSslError("signing failed");
        return false;
    }
    // The key goes first: if that fails, cert.pem is not touched. The null cipher writes the key
    // unencrypted, so its file mode is what guards it.
    if (!WritePem(folder / "key.pem", eng::AtomicFile::kOwnerOnly,
                  [&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); },
                  error)) {
        return false;
    }
    return WritePem(folder / "cert.pem", eng::AtomicFile::kShared,
                    [&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }, error);
}

}  // namespace museum
