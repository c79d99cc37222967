/*
 * Runs HTTP transfers on one curl multi handle without blocking. Start sets up an easy handle and
 * files its Transfer under a new id; Poll lets curl work, during which the callbacks fill body,
 * headers and progress, and then turns finished transfers into responses. An entry stays in the
 * map until Poll reports it, Abort ends it or the transport is destroyed, and each of these paths
 * detaches and frees the easy handle before the Transfer goes.
 */
#include "engine/net/CurlTransport.h"

#include "engine/core/AsciiText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace eng {

namespace {
// The once flag keeps the global setup to a single run, however many transports are made.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The state of one transfer. Curl holds raw pointers to this object, its error buffer and its
// lists, so it lives on the heap at a fixed address and must outlast the easy handle. The
// destructor frees the lists but not the handle, which the transport cleans up first.
struct CurlTransport::Transfer {
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    curl_slist* connectTo = nullptr;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string statusLine;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    TransferProgress progress;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        curl_slist_free_all(requestHeaders);
        curl_slist_free_all(connectTo);
    }

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        // An answer of exactly the limit is accepted: with a limit of 100 and 90 bytes held, a
        // chunk of 10 is kept and one of 11 ends the transfer. The flag lets Poll tell this case
        // from other write errors.
        if (t->body.size() + n > t->maxBytes) {
            t->tooLarge = true;
            return 0;  // makes curl fail the transfer with a write error
        }
        t->body.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        std::string line(data, n);
        if (line.starts_with("HTTP/")) {
            // A new response (after a 100 Continue, say): only the last one counts.
            t->statusLine = std::string(TrimAscii(line));
            t->headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            // The split is at the first colon, so a value may contain more of them. Names are
            // stored in lower case because HttpResponse::Header compares them that way.
            t->headers.emplace_back(AsciiLower(TrimAscii(line.substr(0, colon))), std::string(TrimAscii(line.substr(colon + 1))));
        }
        return n;
    }

    static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        t->progress.downloadedBytes = static_cast<std::uint64_t>(now);
        t->progress.totalBytes = static_cast<std::uint64_t>(total);
        // Any other return value would make curl abort the transfer.
        return 0;
    }
};

CurlTransport::CurlTransport(CurlTransportSettings settingsIn) : settings(std::move(settingsIn)) {
    GlobalInit();
    multi = curl_multi_init();
}

CurlTransport::~CurlTransport() {
    // Easy handles leave the multi handle and are cleaned up before their Transfers are destroyed,
    // and the multi handle goes last. Unfinished transfers end here without a response.
    for (auto& [id, t] : transfers) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi), t->easy);
        curl_easy_cleanup(t->easy);
    }
    transfers.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi));
}

TransferId CurlTransport::Start(const HttpRequest& request) {
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    t->maxBytes = request.maxResponseBytes;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // never a proxy from the environment
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Curl reads a time-out of 0 as "no limit of my own", so zero and negative settings become 1
    // ms; 4 seconds become 4000.
    long timeoutMs = static_cast<long>(std::max(0.001, request.timeoutSeconds) * 1000);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Fewer, larger reads: the main thread polls the sockets once a frame.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    if (!settings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());

    switch (request.method) {
        case HttpMethod::Get: break;
        case HttpMethod::Head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
        case HttpMethod::Post:
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The size must be set before the body is copied: COPYPOSTFIELDS uses it to know how
            // much to copy, and would otherwise stop at the first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
            break;
    }
    bool hasContentType = false;
    for (auto& [name, value] : request.headers) {
        if (EqualsIgnoringAsciiCase(name, "content-type")) hasContentType = true;
        t->requestHeaders = curl_slist_append(t->requestHeaders, (name + ": " + value).c_str());
    }
    // A header name with nothing after the colon removes curl's own header, so a large body is
    // sent without first waiting for a 100 Continue.
    t->requestHeaders = curl_slist_append(t->requestHeaders, "Expect:");
    if (request.method == HttpMethod::Post && !hasContentType)
        t->requestHeaders = curl_slist_append(t->requestHeaders, "Content-Type:");  // no form default
    // Curl keeps the list by pointer instead of copying it, which is why the Transfer owns it. The
    // same holds for the connect-to list below.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->requestHeaders);
    // Both halves already have the form "host:port", so the route "a:1" to "b:2" becomes the
    // four-part entry "a:1:b:2" that curl expects.
    for (auto& [from, to] : settings.hostRoutes)
        t->connectTo = curl_slist_append(t->connectTo, (from + ":" + to).c_str());
    if (t->connectTo) curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connectTo);

    curl_multi_add_handle(static_cast<CURLM*>(multi), e);
    // Ids start at 1 and are not reused while this transport lives, so an old id cannot reach a
    // newer transfer.
    TransferId id = ++lastId;
    transfers[id] = std::move(t);
    return id;
}

void CurlTransport::Abort(TransferId id) {
    auto it = transfers.find(id);
    // An unknown id, or one that Poll has already reported, is ignored.
    if (it == transfers.end()) return;
    curl_multi_remove_handle(static_cast<CURLM*>(multi), it->second->easy);
    curl_easy_cleanup(it->second->easy);
    transfers.erase(it);
}

std::vector<std::pair<TransferId, HttpResponse>> CurlTransport::Poll() {
    std::vector<std::pair<TransferId, HttpResponse>> done;
    if (transfers.empty()) return done;
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(transfers.begin(), transfers.end(),
                               [&](auto& entry) { return entry.second->easy == msg->easy_handle; });
        if (it == transfers.end()) continue;
        Transfer& t = *it->second;
        HttpResponse response;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
        // Read the result before the handle is removed below, since removing it invalidates the
        // message.
        CURLcode code = msg->data.result;
        if (code == CURLE_OK) {
            // Redirects are not followed, so a 302 arrives here as a success with its headers. A
            // 404 becomes a protocol error but still carries its body and headers.
            if (response.status >= 400) {
                response.result = HttpResult::ProtocolError;
                response.error = t.statusLine.empty() ? "HTTP/1.1 " + std::to_string(response.status) : t.statusLine;
            } else {
                response.result = HttpResult::Success;
            }
        } else if (t.tooLarge) {
            response.result = HttpResult::DataError;
            response.error = "The answer is larger than " + std::to_string(t.maxBytes) + " bytes";
        } else {
            bool dataError = code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_WRITE_ERROR ||
                             code == CURLE_BAD_CONTENT_ENCODING;
            // A broken read counts as a data error only once a status has arrived; with status 0
            // no answer had begun, so it is a connection error.
            response.result = dataError && response.status > 0 ? HttpResult::DataError : HttpResult::ConnectionError;
            // The buffer holds curl's detailed text when there is one; otherwise the general text
            // for the code is used.
            response.error = t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
        }
        response.body = std::move(t.body);
        response.headers = std::move(t.headers);
        done.emplace_back(it->first, std::move(response));
        curl_multi_remove_handle(static_cast<CURLM*>(multi), t.easy);
        curl_easy_cleanup(t.easy);
        transfers.erase(it);
    }
    return done;
}

TransferProgress CurlTransport::Progress(TransferId id) const {
    auto it = transfers.find(id);
    return it == transfers.end() ? TransferProgress{} : it->second->progress;
}

bool CurlTransport::HasActiveTransfers() const { return !transfers.empty(); }

void CurlTransport::Wait(double maxSeconds) {
    if (transfers.empty()) return;
    // The wait is held between 0 and 10 seconds: 0.25 gives 250 ms and 60 gives 10000. It only
    // waits; the next Poll moves the data.
    int timeoutMs = static_cast<int>(std::clamp(maxSeconds, 0.0, 10.0) * 1000);
    curl_multi_poll(static_cast<CURLM*>(multi), nullptr, 0, timeoutMs, nullptr);
}

}  // namespace eng
