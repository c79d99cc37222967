/*
 * Sends requests through a transport and hands each result back from a frame hook. Add starts the
 * transfer and stores its callbacks under a handle id; Poll matches finished transfers to those
 * entries, removes them, and then runs the completions. The transport is made on first use, so a
 * client that sends nothing creates no curl state.
 */
#include "engine/net/HttpClient.h"

#include <exception>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/CurlTransport.h"

namespace eng {

HttpClient::HttpClient(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { Poll(); });
    engine.AddFrameWaiter(this);
}

HttpClient::~HttpClient() {
    engine.RemoveFrameWaiter(this);
    engine.RemoveFrameHook(hook);
}

void HttpClient::SetTransport(std::unique_ptr<HttpTransport> value) {
    // The entries must go with the old transport, because a new one may number its transfers from
    // 1 again and match them by mistake. Their completions do not run.
    pending.clear();
    transport = std::move(value);
}

HttpTransport& HttpClient::Transport() {
    if (!transport) transport = std::make_unique<CurlTransport>();
    return *transport;
}

HttpHandle HttpClient::Add(const HttpRequest& request, std::shared_ptr<detail::LifeToken> owner, Completion done,
                           ProgressCallback progress) {
    TransferId transfer = Transport().Start(request);
    // Ids start at 1, which leaves 0 for a handle that refers to nothing.
    pending[++lastId] = Pending{transfer, std::move(owner), std::move(done), std::move(progress)};
    return {lastId};
}

HttpHandle HttpClient::Send(const HttpRequest& request, const Object& owner, Completion done,
                            ProgressCallback progress) {
    return Add(request, owner.LifeToken(), std::move(done), std::move(progress));
}

HttpHandle HttpClient::SendUnowned(const HttpRequest& request, Completion done, ProgressCallback progress) {
    return Add(request, nullptr, std::move(done), std::move(progress));
}

void HttpClient::Abort(HttpHandle handle) {
    auto it = pending.find(handle.id);
    if (it == pending.end() || it->second.aborted) return;
    Transport().Abort(it->second.transfer);
    // The entry stays, so IsPending remains true until Poll delivers the aborted result. A second
    // call changes nothing.
    it->second.aborted = true;
}

bool HttpClient::IsPending(HttpHandle handle) const { return pending.count(handle.id) != 0; }

TransferProgress HttpClient::Progress(HttpHandle handle) const {
    auto it = pending.find(handle.id);
    if (it == pending.end() || !transport) return {};
    return transport->Progress(it->second.transfer);
}

bool HttpClient::HasPendingWork() const { return transport && transport->HasActiveTransfers(); }

void HttpClient::WaitForWork(double maxSeconds) {
    if (transport) transport->Wait(maxSeconds);
}

void HttpClient::Poll() {
    if (pending.empty()) return;
    std::map<TransferId, HttpResponse> finished;
    for (auto& [transfer, response] : Transport().Poll()) finished.emplace(transfer, std::move(response));

    // Collect first: a completion may send new requests or abort others.
    std::vector<std::pair<Pending, HttpResponse>> deliveries;
    for (auto it = pending.begin(); it != pending.end();) {
        Pending& p = it->second;
        auto done = finished.find(p.transfer);
        // This test comes first, so an aborted request reports Aborted and no other result.
        if (p.aborted) {
            HttpResponse aborted;
            aborted.result = HttpResult::Aborted;
            aborted.error = "Request aborted";
            deliveries.emplace_back(std::move(p), std::move(aborted));
            it = pending.erase(it);
        } else if (done != finished.end()) {
            deliveries.emplace_back(std::move(p), std::move(done->second));
            it = pending.erase(it);
        } else {
            if (p.progress && (!p.owner || p.owner->alive)) p.progress(transport->Progress(p.transfer));
            ++it;
        }
    }
    for (auto& [p, response] : deliveries) {
        // The check is made just before each call because an earlier completion in this loop may
        // have destroyed the owner.
        if (p.owner && !p.owner->alive) continue;  // its owner is gone: nobody to tell
        if (!p.done) continue;
        // An exception from one completion is logged and the remaining ones still run.
        try {
            p.done(response);
        } catch (const std::exception& e) {
            Log::Error(e.what());
        }
    }
}

}  // namespace eng
