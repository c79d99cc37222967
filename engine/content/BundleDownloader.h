#pragma once
// Fetches bundles into the bundle cache through the app's HTTP client, with progress by bytes.
// A bundle up to `rangeBytes` comes in one GET; a larger one in byte ranges of that size, so only
// a few ranges are held in memory while the rest goes to the ".part" file. "file:///" roots are
// copied. Two fetches of the same bundle share one transfer.
//
// Writing, hashing and checking cached files happen on the downloader's writer threads (each bundle on one of
// them, in order), so the main thread never waits for the disk and the next range is on its way
// while the last one is written. Every callback runs on the main thread, in the providers phase of
// a later frame.
//
//   downloader.Fetch(bundle, url, [](const std::string& error) { ... },   // empty: cached
//                    [](std::uint64_t bytes) { ... });                      // bytes so far

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/BundleCache.h"
#include "engine/content/ContentCatalog.h"
#include "engine/core/Engine.h"
#include "engine/net/HttpClient.h"

namespace eng {

struct BundleDownloadSettings {
    std::uint64_t rangeBytes = 8 * 1024 * 1024;
    double requestTimeoutSeconds = 120;  // one GET (one range of a large bundle)
    int rangesAhead = 2;                 // ranges of one bundle received but not yet written
    int writerThreads = 4;               // bundles written and hashed side by side
};

class BundleDownloader final : public FrameWaiter {
public:
    using Done = std::function<void(const std::string& error)>;
    using Progress = std::function<void(std::uint64_t bytes)>;

    BundleDownloader(Engine& engine, BundleCache& cache, HttpClient& http, BundleDownloadSettings settings = {});
    // Drops the fetches still running (their callbacks never run) and stops the writer thread.
    ~BundleDownloader();
    BundleDownloader(const BundleDownloader&) = delete;
    BundleDownloader& operator=(const BundleDownloader&) = delete;

    // Fetches `bundle` from `url` into the cache. `done` runs once: with an empty error when the
    // bundle is cached and verified.
    void Fetch(const CatalogBundle& bundle, const std::string& url, Done done, Progress progress = {});
    // Hashes the cached file of `bundle` on a writer thread, so that the main thread never reads a
    // whole bundle; the cache takes the outcome (BundleCache::Accept) and `done` hears whether the
    // bundle is verified, both on the main thread. Checks of one bundle at once share one.
    void Verify(const CatalogBundle& bundle, std::function<void(bool verified)> done);
    // Being fetched or checked.
    bool IsFetching(const CatalogBundle& bundle) const;
    // Bytes of `bundle` received so far (0 when it is not being fetched).
    std::uint64_t ReceivedBytes(const CatalogBundle& bundle) const;

    // A fixed-step frame waits for the writer as it does for the network.
    bool HasPendingWork() const override;
    void WaitForWork(double maxSeconds) override;

private:
    struct Job;
    // What the writer thread reports back for a job.
    struct Report {
        std::shared_ptr<Job> job;
        bool sealed = false;  // the last step: the bundle is in place
        std::string error;
    };

    void Next(const std::shared_ptr<Job>& job);
    void OnResponse(const std::shared_ptr<Job>& job, const HttpResponse& response, bool ranged, std::uint64_t offset,
                    std::uint64_t length);
    void Finish(const std::shared_ptr<Job>& job, const std::string& error);
    void Notify(const std::shared_ptr<Job>& job, std::uint64_t bytes);
    void Drain();

    // Writer threads.
    struct Writer {
        std::deque<std::function<void()>> tasks;
        std::thread thread;
    };
    void Write(const std::shared_ptr<Job>& job, std::function<void()> task);
    void Enqueue(std::size_t writer, std::function<void()> task);
    void Post(Report report);
    // From a writer thread: `task` runs on the main thread in the next Drain.
    void PostMain(std::function<void()> task);
    void WriterLoop(Writer& writer);

    Engine& engine;
    BundleCache& cache;
    HttpClient& http;
    BundleDownloadSettings settings;
    FrameHookId hook;
    std::map<std::string, std::shared_ptr<Job>> jobs;  // by cache file name
    std::map<std::string, std::vector<std::function<void(bool)>>> checks;  // by cache file name
    std::shared_ptr<int> life = std::make_shared<int>(0);

    mutable std::mutex mutex;
    std::condition_variable wake;      // the writers: a task came
    std::condition_variable reported;  // the main thread: a report came
    int writing = 0;                   // tasks queued or running
    std::vector<Report> reports;       // for the main thread
    std::vector<std::function<void()>> mainTasks;
    bool stopping = false;
    std::vector<std::unique_ptr<Writer>> writers;
    std::size_t nextWriter = 0;
};

}  // namespace eng
