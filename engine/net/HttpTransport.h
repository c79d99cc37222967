#pragma once
// What moves HTTP requests: libcurl on the desktop (CurlTransport), a scripted fake in tests.
// The HttpClient owns one and polls it once a frame on the main thread.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace eng {

using TransferId = std::uint64_t;

struct TransferProgress {
    std::uint64_t downloadedBytes = 0;
    std::uint64_t totalBytes = 0;  // 0 while unknown
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual TransferId Start(const HttpRequest& request) = 0;
    // Ends a transfer; it is not reported by Poll afterwards.
    virtual void Abort(TransferId id) = 0;
    // Advances transfers without blocking and returns those that completed since the last poll.
    virtual std::vector<std::pair<TransferId, HttpResponse>> Poll() = 0;
    virtual TransferProgress Progress(TransferId id) const = 0;
    virtual bool HasActiveTransfers() const = 0;
    // Blocks up to `maxSeconds` until a transfer has something to do.
    virtual void Wait(double maxSeconds) = 0;
};

}  // namespace eng
