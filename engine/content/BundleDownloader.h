#pragma once
// Fetches bundles into the bundle cache through the app's HTTP client, with progress by bytes.
// A bundle up to `rangeBytes` comes in one GET; a larger one in byte ranges of that size, so at
// most one range is held in memory while the rest goes to the ".part" file. "file:///" roots are
// copied the same way. Two fetches of the same bundle share one transfer.
//
//   downloader.Fetch(bundle, url, [](const std::string& error) { ... },   // empty: cached
//                    [](std::uint64_t bytes) { ... });                      // bytes so far

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/BundleCache.h"
#include "engine/content/ContentCatalog.h"
#include "engine/core/Engine.h"
#include "engine/net/HttpClient.h"

namespace eng {

struct BundleDownloadSettings {
    std::uint64_t rangeBytes = 16 * 1024 * 1024;
    double requestTimeoutSeconds = 120;  // one GET (one range of a large bundle)
};

class BundleDownloader {
public:
    using Done = std::function<void(const std::string& error)>;
    using Progress = std::function<void(std::uint64_t bytes)>;

    BundleDownloader(Engine& engine, BundleCache& cache, HttpClient& http, BundleDownloadSettings settings = {});
    ~BundleDownloader();
    BundleDownloader(const BundleDownloader&) = delete;
    BundleDownloader& operator=(const BundleDownloader&) = delete;

    // Fetches `bundle` from `url` into the cache. `done` runs once, on the main thread, in a later
    // frame: with an empty error when the bundle is cached and verified.
    void Fetch(const CatalogBundle& bundle, const std::string& url, Done done, Progress progress = {});
    bool IsFetching(const CatalogBundle& bundle) const;
    // Bytes of `bundle` received so far (0 when it is not being fetched).
    std::uint64_t ReceivedBytes(const CatalogBundle& bundle) const;

private:
    struct Job;
    void Next(const std::shared_ptr<Job>& job);
    void CopyFile(const std::shared_ptr<Job>& job);
    void Finish(const std::shared_ptr<Job>& job, const std::string& error);
    // Finishes in the next providers phase: a fetch never completes inside the call.
    void FinishLater(const std::shared_ptr<Job>& job, const std::string& error);

    Engine& engine;
    FrameHookId hook;
    std::vector<std::pair<std::shared_ptr<Job>, std::string>> finished;
    BundleCache& cache;
    HttpClient& http;
    BundleDownloadSettings settings;
    std::map<std::string, std::shared_ptr<Job>> jobs;  // by cache file name
    std::shared_ptr<int> life = std::make_shared<int>(0);
};

}  // namespace eng
