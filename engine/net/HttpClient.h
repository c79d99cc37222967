#pragma once
// The app's HTTP client: requests on a transport (libcurl by default), completions delivered on
// the main thread in the providers phase of a frame, exactly once, and never to a destroyed owner.
//
//   auto& http = eng::HttpClient::Get();
//   http.Send(eng::HttpRequest::Head(url, 4), *this, [this](const eng::HttpResponse& r) { ... });
//
// While transfers are pending the client is a FrameWaiter, so a fixed-step host waits for the
// network up to one step per frame instead of spinning.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/net/HttpTransport.h"

namespace eng {

struct HttpHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class HttpClient final : public EngineSystem, public FrameWaiter {
public:
    using Completion = std::function<void(const HttpResponse&)>;
    using ProgressCallback = std::function<void(const TransferProgress&)>;

    explicit HttpClient(Engine& engine);
    ~HttpClient() override;

    static HttpClient& Get() { return Engine::Current().System<HttpClient>(); }

    // Replaces the transport (tests, host settings); pending requests of the old one are dropped.
    void SetTransport(std::unique_ptr<HttpTransport> transport);
    HttpTransport& Transport();

    HttpHandle Send(const HttpRequest& request, const Object& owner, Completion done,
                    ProgressCallback progress = {});
    // For engine services without an owning object.
    HttpHandle SendUnowned(const HttpRequest& request, Completion done, ProgressCallback progress = {});
    // Ends a request; its completion runs (in the next providers phase) with an Aborted result.
    void Abort(HttpHandle handle);
    bool IsPending(HttpHandle handle) const;
    size_t PendingCount() const { return pending.size(); }
    TransferProgress Progress(HttpHandle handle) const;

    bool HasPendingWork() const override;
    void WaitForWork(double maxSeconds) override;

private:
    struct Pending {
        TransferId transfer;
        std::shared_ptr<detail::LifeToken> owner;  // null: unowned
        Completion done;
        ProgressCallback progress;
        bool aborted = false;
    };
    void Poll();
    HttpHandle Add(const HttpRequest& request, std::shared_ptr<detail::LifeToken> owner, Completion done,
                   ProgressCallback progress);

    Engine& engine;
    FrameHookId hook;
    std::unique_ptr<HttpTransport> transport;
    std::map<std::uint64_t, Pending> pending;
    std::uint64_t lastId = 0;
};

}  // namespace eng
