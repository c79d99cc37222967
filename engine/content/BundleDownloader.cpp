/*
 * Downloads bundles into the cache, with network calls on the main thread and disk work on writer
 * threads. Fetch starts or joins a job; Next requests a range, OnResponse checks it and queues its
 * write, and once the last range is in, a Seal is queued. Writers post reports, and Drain, run
 * from a frame hook, uses them to go on with a job or finish it. The mutex guards the task queues,
 * the reports and the writing count; jobs, checks and the cache's verified set have no lock and
 * belong to the main thread.
 */
#include "engine/content/BundleDownloader.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <utility>

#include "engine/core/Log.h"

namespace eng {

namespace {

// A 206, or a 200 whose Content-Range names exactly the bytes asked for (some servers send the
// range with the status of a whole answer).
bool IsRangeAnswer(const HttpResponse& response, std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    std::string range = response.Header("content-range");
    // The last position is inclusive: offset 100 and length 50 give "bytes 100-149/". The length
    // is at least 1, since Next asks for nothing once the whole size is received.
    std::string expected = "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/";
    // A Content-Range that is present must match even under a 206; the status decides only when
    // the header is missing. A total of "*" means the server does not name the size.
    if (!range.empty()) return range == expected + std::to_string(size) || range == expected + "*";
    return response.status == 206;
}

// The whole size a Content-Range names ("bytes 0-99/1234" gives 1234), when it names one.
std::optional<std::uint64_t> RangeTotal(const HttpResponse& response) {
    std::string range = response.Header("content-range");
    auto slash = range.rfind('/');
    // At most 19 digits may follow the slash, so the total stays below 10^19 and fits into 64
    // bits. An empty total or "*" gives nothing.
    if (slash == std::string::npos || slash + 1 >= range.size() || range.size() - slash > 20) return std::nullopt;
    std::uint64_t total = 0;
    for (std::size_t i = slash + 1; i < range.size(); ++i) {
        if (range[i] < '0' || range[i] > '9') return std::nullopt;
        total = total * 10 + static_cast<std::uint64_t>(range[i] - '0');
    }
    return total;
}

}  // namespace

// One download, shared by the jobs map and by the queued tasks and callbacks that refer to it. Its
// fields have no lock: they are split by thread as marked below, and results cross over through
// the task queues and reports.
struct BundleDownloader::Job {
    CatalogBundle bundle;
    std::string url;
    std::vector<std::pair<Done, Progress>> waiters;
    // Main thread.
    HttpHandle request;
    std::uint64_t received = 0;  // bytes handed to the writer
    // Goes up when a range is queued and down when Drain sees its report; at rangesAhead, Next
    // stops asking.
    int writesQueued = 0;
    bool finished = false;
    // Staying on one thread keeps the job's appends in the order they were queued.
    std::size_t writer = 0;  // the writer thread of this job
    // Writer thread, once the job is started.
    std::unique_ptr<BundleCache::PartFile> part;
    bool writeFailed = false;
};

BundleDownloader::BundleDownloader(Engine& engineIn, BundleCache& cacheIn, HttpClient& httpIn,
                                   BundleDownloadSettings settingsIn)
    : engine(engineIn), cache(cacheIn), http(httpIn), settings(settingsIn) {
    // Zero would stall a download: a rangeBytes of 0 asks for empty ranges, and a rangesAhead of 0
    // makes Next return before its first request.
    if (this->settings.rangeBytes == 0) this->settings.rangeBytes = BundleDownloadSettings{}.rangeBytes;
    if (this->settings.rangesAhead < 1) this->settings.rangesAhead = 1;
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { Drain(); });
    engine.AddFrameWaiter(this);
    // At least one writer is needed, because tasks are spread by a remainder of the writer count.
    for (int i = 0; i < std::max(1, this->settings.writerThreads); ++i) {
        // Held by pointer, so the reference given to the thread stays valid while the vector
        // grows.
        writers.push_back(std::make_unique<Writer>());
        Writer& w = *writers.back();
        w.thread = std::thread([this, &w] { WriterLoop(w); });
    }
}

bool BundleDownloader::HasPendingWork() const {
    std::lock_guard lock(mutex);
    // writing falls only after a task has run, and by then its report is already in the list, so a
    // finished write is never missed in between.
    return writing > 0 || !reports.empty() || !mainTasks.empty();
}

void BundleDownloader::WaitForWork(double maxSeconds) {
    // While transfers run, the frame waits for the network: waiting here would leave the sockets
    // unread. Reports are picked up in the next frame either way.
    if (http.HasPendingWork()) return;
    std::unique_lock lock(mutex);
    reported.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] { return !reports.empty() || !mainTasks.empty() || writing == 0; });
}

BundleDownloader::~BundleDownloader() {
    // Unhooked first, so that no frame calls in while the writers are being stopped.
    engine.RemoveFrameHook(hook);
    engine.RemoveFrameWaiter(this);
    {
        std::lock_guard lock(mutex);
        stopping = true;
        // Queued tasks are dropped unrun, while a task in progress still ends before join returns.
        // Callbacks of unfinished jobs are not called from here.
        for (auto& w : writers) w->tasks.clear();
    }
    wake.notify_all();
    for (auto& w : writers) w->thread.join();
    // Transfers still running find `life` gone; unfinished ".part" files go with their jobs.
}

void BundleDownloader::Write(const std::shared_ptr<Job>& job, std::function<void()> task) {
    Enqueue(job->writer, std::move(task));
}

void BundleDownloader::Enqueue(std::size_t writer, std::function<void()> task) {
    {
        std::lock_guard lock(mutex);
        writers[writer]->tasks.push_back(std::move(task));
        ++writing;
    }
    // The writers share one condition variable, so all are woken; those with an empty queue go
    // back to waiting.
    wake.notify_all();
}

void BundleDownloader::Post(Report report) {
    std::lock_guard lock(mutex);
    reports.push_back(std::move(report));
    reported.notify_all();
}

void BundleDownloader::PostMain(std::function<void()> task) {
    std::lock_guard lock(mutex);
    mainTasks.push_back(std::move(task));
    reported.notify_all();
}

// Hashes the cached file on a writer thread and hands the outcome to the main thread, where Accept
// may change the cache. Calls for the same file during a check join its waiters, so it is hashed
// once for them all.
void BundleDownloader::Verify(const CatalogBundle& bundle, std::function<void(bool verified)> done) {
    const std::string key = BundleCache::FileName(bundle);
    auto& waiters = checks[key];
    waiters.push_back(std::move(done));
    if (waiters.size() > 1) return;
    // The path and the bundle are copied into the task, and Check is static, so the writer does
    // not touch the cache object.
    Enqueue(nextWriter++ % writers.size(), [this, bundle, key, path = cache.PathFor(bundle)] {
        std::string problem = BundleCache::Check(path, bundle);
        PostMain([this, bundle, key, problem] {
            bool verified = cache.Accept(bundle, problem);
            auto it = checks.find(key);
            if (it == checks.end()) return;
            // The list is taken out and its key erased before the calls, so a waiter may call
            // Verify for the same bundle again and start a new check.
            auto waiting = std::move(it->second);
            checks.erase(it);
            for (auto& waiter : waiting) waiter(verified);
        });
    });
}

void BundleDownloader::WriterLoop(Writer& w) {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping || !w.tasks.empty(); });
            if (stopping) return;
            task = std::move(w.tasks.front());
            w.tasks.pop_front();
        }
        // Run without the lock, since tasks post their results and that takes the same mutex.
        task();
        std::lock_guard lock(mutex);
        --writing;
        reported.notify_all();
    }
}

bool BundleDownloader::IsFetching(const CatalogBundle& bundle) const {
    const std::string key = BundleCache::FileName(bundle);
    return jobs.count(key) != 0 || checks.count(key) != 0;
}

std::uint64_t BundleDownloader::ReceivedBytes(const CatalogBundle& bundle) const {
    auto it = jobs.find(BundleCache::FileName(bundle));
    if (it == jobs.end()) return 0;
    const Job& job = *it->second;
    std::uint64_t bytes = job.received;
    // Bytes of the running request come on top of the complete ranges: 8 MB received and 3 MB
    // under way give 11 MB. A local file makes no requests, so it stays at 0 until its job ends.
    if (job.request) bytes += http.Progress(job.request).downloadedBytes;
    return std::min(bytes, job.bundle.sizeBytes);
}

void BundleDownloader::Fetch(const CatalogBundle& bundle, const std::string& url, Done done, Progress progress) {
    const std::string key = BundleCache::FileName(bundle);
    // A second call for the same version joins the running job, and its url is not used.
    if (auto it = jobs.find(key); it != jobs.end()) {
        it->second->waiters.emplace_back(std::move(done), std::move(progress));
        return;
    }
    auto job = std::make_shared<Job>();
    job->bundle = bundle;
    job->url = url;
    job->waiters.emplace_back(std::move(done), std::move(progress));
    job->writer = nextWriter++ % writers.size();
    jobs.emplace(key, job);
    Log::Info("[Content] Downloading the bundle {} from {} ({} bytes)", bundle.name, url, bundle.sizeBytes);

    // The part file is made on the writer thread, which owns it from then on.
    const bool local = url.starts_with("file:///");
    BundleCache* cachePtr = &cache;
    Write(job, [this, job, cachePtr, local] {
        std::string error;
        job->part = cachePtr->BeginWrite(job->bundle, error);
        if (!job->part) {
            // Later tasks of this job test this flag and return, so they never touch the missing
            // part.
            job->writeFailed = true;
            Post({job, false, error});
            return;
        }
        if (!local) return;
        std::ifstream in(job->url.substr(7), std::ios::binary);
        if (!in) error = "the bundle " + job->bundle.name + " cannot be read from " + job->url;
        std::string buffer(1 << 20, '\0');
        while (error.empty() && in) {
            // The last read usually comes up short and puts the stream in a failed state, but
            // gcount still gives its bytes, and they are appended before the loop ends.
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            std::size_t got = static_cast<std::size_t>(in.gcount());
            if (got > 0) job->part->Append(std::string_view(buffer.data(), got), error);
        }
        if (error.empty() && in.bad()) error = "the bundle " + job->bundle.name + " cannot be read from " + job->url;
        bool sealed = error.empty() && job->part->Seal(error);
        Post({job, sealed, error});
    });
    // The first request need not wait for the part file: its write is queued behind the task
    // above, on the same writer.
    if (!local) Next(job);
}

// Moves the job one step on, with at most one request under way. Called after Fetch, after an
// answer and after a written range, it returns when there is nothing to do yet.
void BundleDownloader::Next(const std::shared_ptr<Job>& job) {
    if (job->finished || job->request) return;
    const std::uint64_t size = job->bundle.sizeBytes;
    const std::uint64_t offset = job->received;
    // Seal runs after the appends, which were queued earlier on the same writer. A bundle of 0
    // bytes comes here at once, without a request.
    if (offset == size) {
        Write(job, [this, job] {
            if (job->writeFailed) return;  // already reported
            std::string error;
            bool sealed = job->part->Seal(error);
            Post({job, sealed, error});
        });
        return;
    }
    if (job->writesQueued >= settings.rangesAhead) return;  // the writer's report calls Next again

    // A bundle that fits into one range is asked for whole, so its server need not support ranges.
    // With 10 bytes and ranges of 4, the requests are 0-3, 4-7 and 8-9.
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
    job->request = http.SendUnowned(
        request,
        [this, alive, job, ranged, offset, length](const HttpResponse& response) {
            if (!alive.expired()) OnResponse(job, response, ranged, offset, length);
        },
        [this, alive, job, offset](const TransferProgress& p) {
            if (!alive.expired()) Notify(job, std::min(offset + p.downloadedBytes, job->bundle.sizeBytes));
        });
}

void BundleDownloader::OnResponse(const std::shared_ptr<Job>& job, const HttpResponse& response, bool ranged,
                                  std::uint64_t offset, std::uint64_t length) {
    // Cleared first, because Next returns while a request is set and ReceivedBytes would count
    // this range twice.
    job->request = {};
    if (job->finished) return;
    const std::string& name = job->bundle.name;
    if (!response.Succeeded()) {
        std::string why = response.error.empty() ? std::string(HttpResultName(response.result)) : response.error;
        if (response.status > 0) why += " (status " + std::to_string(response.status) + ")";
        Finish(job, "the bundle " + name + " cannot be downloaded from " + job->url + ": " + why);
        return;
    }
    // Bytes from a wrong position would otherwise be noticed only by the hash in Seal, after the
    // whole download.
    if (ranged && !IsRangeAnswer(response, offset, length, job->bundle.sizeBytes)) {
        if (auto total = RangeTotal(response); total && *total != job->bundle.sizeBytes) {
            // The server has another build of the bundle than the catalog describes.
            Finish(job, "the bundle " + name + " at " + job->url + " holds " + std::to_string(*total) +
                            " bytes, the catalog says " + std::to_string(job->bundle.sizeBytes));
            return;
        }
        Finish(job, "the server at " + job->url + " does not answer byte ranges (status " +
                        std::to_string(response.status) + "), which bundles of this size need");
        return;
    }
    if (response.body.size() != length) {
        Finish(job, "the bundle " + name + " came cut short: " + std::to_string(response.body.size()) + " bytes of " +
                        std::to_string(length));
        return;
    }
    // Counted before the bytes are on disk, so the next range can be fetched during the write.
    // With rangesAhead at 2 and no write reported yet, the third request has to wait.
    job->received += length;
    ++job->writesQueued;
    auto body = std::make_shared<std::string>(std::move(const_cast<HttpResponse&>(response).body));
    // The task holds the body by shared pointer, so copying the task does not copy the bytes.
    Write(job, [this, job, body] {
        if (job->writeFailed) return;
        std::string error;
        if (!job->part->Append(*body, error)) job->writeFailed = true;
        Post({job, false, error});
    });
    Notify(job, job->received);
    Next(job);
}

void BundleDownloader::Drain() {
    std::vector<Report> now;
    std::vector<std::function<void()>> tasks;
    {
        // Both lists are taken out under the lock and handled without it, because the handlers
        // queue new tasks and so lock the mutex again.
        std::lock_guard lock(mutex);
        now.swap(reports);
        tasks.swap(mainTasks);
    }
    for (auto& task : tasks) task();
    for (auto& report : now) {
        auto& job = report.job;
        // Writes still queued when a job failed report afterwards; those reports are dropped here.
        if (job->finished) continue;
        if (!report.error.empty()) {
            Finish(job, report.error);
        } else if (report.sealed) {
            // Adopt changes the cache, so it runs here and not in the writer. It comes before
            // Finish, so a waiter already finds the bundle verified.
            cache.Adopt(job->bundle);
            Finish(job, {});
        } else {
            --job->writesQueued;  // one range written
            Next(job);
        }
    }
}

void BundleDownloader::Notify(const std::shared_ptr<Job>& job, std::uint64_t bytes) {
    for (auto& waiter : job->waiters) {
        if (waiter.second) waiter.second(bytes);
    }
}

void BundleDownloader::Finish(const std::shared_ptr<Job>& job, const std::string& error) {
    job->finished = true;
    // Removed before the waiters are called, so one that fetches the bundle again starts a new job
    // instead of joining this one.
    jobs.erase(BundleCache::FileName(job->bundle));
    if (job->request) {
        http.Abort(job->request);
        job->request = {};
    }
    if (!error.empty()) {
        Log::Error("[Content] {}", error);
        // An unfinished ".part" file is deleted by the writer, which owns it.
        Write(job, [job] { job->part.reset(); });
    }
    auto waiters = std::move(job->waiters);
    job->waiters.clear();
    for (auto& waiter : waiters) {
        // Success gives a last progress call with the full size and then an empty error; failure
        // gives only the error text.
        if (waiter.second && error.empty()) waiter.second(job->bundle.sizeBytes);
        if (waiter.first) waiter.first(error);
    }
}

}  // namespace eng
