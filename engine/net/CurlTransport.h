#pragma once
// HTTP over libcurl's multi interface, driven by Poll from the main thread (no threads of its own).
//
// - No proxy is taken from the environment, no redirect is followed (a header meant for one host
//   never reaches another), signals are not used.
// - Host routes send the connection for "host:port" to another address while the URL, the Host
//   header and the TLS name keep their text (tests and the demo reach loopback servers this way).
// - Request headers and bodies are never logged: they may carry keys.

#include <map>
#include <memory>
#include <string>

#include "engine/net/HttpTransport.h"

namespace eng {

struct CurlTransportSettings {
    // "host:port" -> "address:port", for example {"museum.cdn.test:443", "127.0.0.1:8443"}.
    std::map<std::string, std::string> hostRoutes;
    // A CA bundle to trust instead of the system's (a test certificate); empty: the system's.
    std::string caFile;
};

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(CurlTransportSettings settings = {});
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    TransferId Start(const HttpRequest& request) override;
    void Abort(TransferId id) override;
    std::vector<std::pair<TransferId, HttpResponse>> Poll() override;
    TransferProgress Progress(TransferId id) const override;
    bool HasActiveTransfers() const override;
    void Wait(double maxSeconds) override;

    const CurlTransportSettings& Settings() const { return settings; }
    void SetSettings(CurlTransportSettings value) { settings = std::move(value); }

private:
    struct Transfer;
    CurlTransportSettings settings;
    void* multi;
    std::map<TransferId, std::unique_ptr<Transfer>> transfers;
    TransferId lastId = 0;
};

}  // namespace eng
