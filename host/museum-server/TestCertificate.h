#pragma once
// A self-signed certificate for serving TLS on a developer's machine and in tests.
//
// Writes "cert.pem" (also the file a client trusts, its CA file) and "key.pem" (mode 0600) into a
// folder. The certificate names every host given as a subject alternative name (IP addresses as
// such) and is valid for 30 days. It is for loopback testing only, never for a real deployment.

#include <filesystem>
#include <string>
#include <vector>

namespace museum {

class TestCertificate {
public:
    static bool Write(const std::filesystem::path& folder, const std::vector<std::string>& hosts, std::string& error);
};

}  // namespace museum
