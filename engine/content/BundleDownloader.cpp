#include "engine/content/BundleDownloader.h"

#include <fstream>
#include <utility>

#include "engine/core/Log.h"

namespace eng {

namespace {

// A 206, or a 200 whose Content-Range names exactly the bytes asked for (some servers send the
// range with the status of a whole answer).
bool IsRangeAnswer(const HttpResponse& response, std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    std::string range = response.Header("content-range");
    std::string expected = "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/";
    if (!range.empty()) return range == expected + std::to_string(size) || range == expected + "*";
    return response.status == 206;
}

}  // namespace

struct BundleDownloader::Job {
    CatalogBundle bundle;
    std::string url;
    std::unique_ptr<BundleCache::PartFile> part;
    HttpHandle request;
    std::vector<std::pair<Done, Progress>> waiters;
};

BundleDownloader::BundleDownloader(Engine& engine, BundleCache& cache, HttpClient& http, BundleDownloadSettings settings)
    : engine(engine), cache(cache), http(http), settings(settings) {
    if (this->settings.rangeBytes == 0) this->settings.rangeBytes = BundleDownloadSettings{}.rangeBytes;
    hook = engine.AddFrameHook(FramePhase::Providers, [this] {
        auto now = std::move(finished);
        finished.clear();
        for (auto& [job, error] : now) Finish(job, error);
    });
}

// Transfers still running are dropped with the downloader: their completions find `life` gone.
BundleDownloader::~BundleDownloader() { engine.RemoveFrameHook(hook); }

void BundleDownloader::FinishLater(const std::shared_ptr<Job>& job, const std::string& error) {
    finished.emplace_back(job, error);
}

bool BundleDownloader::IsFetching(const CatalogBundle& bundle) const {
    return jobs.count(BundleCache::FileName(bundle)) != 0;
}

std::uint64_t BundleDownloader::ReceivedBytes(const CatalogBundle& bundle) const {
    auto it = jobs.find(BundleCache::FileName(bundle));
    if (it == jobs.end() || !it->second->part) return 0;
    std::uint64_t bytes = it->second->part->Written();
    if (it->second->request) bytes += http.Progress(it->second->request).downloadedBytes;
    return std::min(bytes, it->second->bundle.sizeBytes);
}

void BundleDownloader::Fetch(const CatalogBundle& bundle, const std::string& url, Done done, Progress progress) {
    const std::string key = BundleCache::FileName(bundle);
    if (auto it = jobs.find(key); it != jobs.end()) {
        it->second->waiters.emplace_back(std::move(done), std::move(progress));
        return;
    }
    auto job = std::make_shared<Job>();
    job->bundle = bundle;
    job->url = url;
    job->waiters.emplace_back(std::move(done), std::move(progress));
    jobs.emplace(key, job);

    std::string error;
    job->part = cache.BeginWrite(bundle, error);
    if (!job->part) {
        FinishLater(job, error);
        return;
    }
    Log::Info("[Content] Downloading " + bundle.name + " (" + std::to_string(bundle.sizeBytes) + " bytes)");
    if (url.rfind("file:///", 0) == 0) {
        CopyFile(job);
        return;
    }
    Next(job);
}

void BundleDownloader::Next(const std::shared_ptr<Job>& job) {
    const std::uint64_t size = job->bundle.sizeBytes;
    const std::uint64_t offset = job->part->Written();
    if (offset == size) {
        std::string error;
        FinishLater(job, job->part->Commit(error) ? std::string() : error);
        return;
    }
    const bool ranged = size > settings.rangeBytes;
    const std::uint64_t length = ranged ? std::min(settings.rangeBytes, size - offset) : size;
    HttpRequest request = HttpRequest::Get(job->url, settings.requestTimeoutSeconds);
    // A larger answer than expected is cut off by the transport instead of filling memory.
    request.maxResponseBytes = static_cast<std::size_t>(length);
    if (ranged) {
        request.headers.emplace_back("Range",
                                     "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1));
    }
    std::weak_ptr<int> alive = life;
    auto progress = [this, alive, job, offset](const TransferProgress& p) {
        if (alive.expired()) return;
        std::uint64_t bytes = std::min(offset + p.downloadedBytes, job->bundle.sizeBytes);
        for (auto& waiter : job->waiters) {
            if (waiter.second) waiter.second(bytes);
        }
    };
    job->request = http.SendUnowned(
        request,
        [this, alive, job, ranged, offset, length](const HttpResponse& response) {
            if (alive.expired()) return;
            job->request = {};
            const std::string& name = job->bundle.name;
            if (!response.Succeeded()) {
                std::string why = response.error.empty() ? std::string(HttpResultName(response.result)) : response.error;
                if (response.status > 0) why += " (status " + std::to_string(response.status) + ")";
                Finish(job, "the bundle " + name + " cannot be downloaded from " + job->url + ": " + why);
                return;
            }
            if (ranged && !IsRangeAnswer(response, offset, length, job->bundle.sizeBytes)) {
                Finish(job, "the server at " + job->url + " does not answer byte ranges (status " +
                                std::to_string(response.status) + "), which bundles of this size need");
                return;
            }
            if (response.body.size() != length) {
                Finish(job, "the bundle " + name + " came cut short: " + std::to_string(response.body.size()) +
                                " bytes of " + std::to_string(length));
                return;
            }
            std::string error;
            if (!job->part->Append(response.body, error)) {
                Finish(job, error);
                return;
            }
            for (auto& waiter : job->waiters) {
                if (waiter.second) waiter.second(job->part->Written());
            }
            Next(job);
        },
        progress);
}

void BundleDownloader::CopyFile(const std::shared_ptr<Job>& job) {
    // Local roots are read at once; the completion still comes in a later frame, as for HTTP.
    std::string error;
    std::ifstream in(job->url.substr(7), std::ios::binary);
    if (!in) {
        error = "the bundle " + job->bundle.name + " cannot be read from " + job->url;
    } else {
        std::string buffer(1 << 20, '\0');
        while (error.empty() && in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            std::size_t got = static_cast<std::size_t>(in.gcount());
            if (got > 0) job->part->Append(std::string_view(buffer.data(), got), error);
        }
        if (error.empty() && in.bad()) error = "the bundle " + job->bundle.name + " cannot be read from " + job->url;
        if (error.empty()) job->part->Commit(error);
    }
    FinishLater(job, error);
}

void BundleDownloader::Finish(const std::shared_ptr<Job>& job, const std::string& error) {
    jobs.erase(BundleCache::FileName(job->bundle));
    job->part.reset();  // deletes an unfinished ".part" file
    if (!error.empty()) Log::Error("[Content] " + error);
    auto waiters = std::move(job->waiters);
    for (auto& waiter : waiters) {
        if (waiter.second && error.empty()) waiter.second(job->bundle.sizeBytes);
        if (waiter.first) waiter.first(error);
    }
}

}  // namespace eng
