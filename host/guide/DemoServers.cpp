/*
 * Runs the demo's "local" and "cloud" roles as child processes of one server program and lays out
 * the files they serve. Prepare must come first: it makes the work folder, the content copies, the
 * ports and the certificate, and SetRole refuses a role whose port is still 0. SetFaults keeps a
 * role's faults in a file for its next start and also sends them to a running server over HTTP.
 * Two records tie this together: `faults` holds what was last set for a role, `hooked` the roles
 * whose process was started with hooks on.
 */
#include "host/guide/DemoServers.h"

#include <unistd.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "host/common/LoopbackPort.h"

namespace guidehost {

namespace fs = std::filesystem;
using hostcommon::ChildProcess;
using hostcommon::ReadTextFile;

namespace {
// The demo's remote-config.json, a file of this tree.
constexpr eng::JsonLimits kDemoConfigLimits{.maxBytes = 1024 * 1024, .maxDepth = 32};
}  // namespace

DemoServers::DemoServers(DemoServerSettings settingsIn) : settings(std::move(settingsIn)) {}

DemoServers::~DemoServers() {
    for (auto& [role, process] : processes) {
        // An entry can be empty: SetRole makes one even when it is asked to take down a role that
        // never ran.
        if (!process || !process->Running()) continue;
        const int code = process->Stop(5);
        eng::Log::Info("[HOST] the {} server stopped (exit {})", role, code);
    }
}

// Reads the file anew at each call. A file that does not parse and a "projectId" that is absent or
// no string both give an empty string, without an error.
std::string DemoServers::ProjectId() const {
    eng::JsonError error;
    auto config =
        eng::JsonReader::Parse(ReadTextFile(settings.demoDir / "remote-config.json"), kDemoConfigLimits, error);
    if (!config || !config->is_object() || !config->contains("projectId") || !(*config)["projectId"].is_string())
        return {};
    return (*config)["projectId"].get<std::string>();
}

std::string DemoServers::DefaultServerBinary() {
    std::error_code ec;
    // On Linux this link names the running program, so the server is found beside it whatever the
    // working folder is: /out/host/guide/app gives /out/host/museum-server/museum-server.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "museum-server";
    return (self.parent_path().parent_path() / "museum-server" / "museum-server").string();
}

fs::path DemoServers::DefaultContentDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "demo-content";
    // One level higher than for the server: /out/host/guide/app gives /out/demo-content.
    return self.parent_path().parent_path().parent_path() / "demo-content";
}

// Builds the folders the cloud role serves as content delivery: under CdnRoot, a folder for each
// bucket id, in it one for each badge, holding a copy of the platform's packed content.
bool DemoServers::PrepareCdn(std::string& error) {
    eng::JsonError parseError;
    auto config =
        eng::JsonReader::Parse(ReadTextFile(settings.demoDir / "remote-config.json"), kDemoConfigLimits, parseError);
    if (!config || !config->is_object()) {
        error = "the demo's remote configuration does not read: " + parseError.Text();
        return false;
    }
    // Pairs the configuration's key for a bucket with the platform folder the packer made.
    static const std::pair<const char*, const char*> kBuckets[] = {{"bucketId-Android", "Android"},
                                                                   {"bucketId-IOS", "iOS"},
                                                                   {"bucketId-Win", "StandaloneWindows64"},
                                                                   {"bucketId-Debug", "Debug"}};
    // Environments without a text badge are passed over. With no badge at all nothing is copied,
    // and the call still succeeds.
    std::vector<std::string> badges;
    if (auto it = config->find("environments"); it != config->end() && it->is_object()) {
        for (auto& [name, environment] : it->items()) {
            if (environment.is_object() && environment.contains("badge") && environment["badge"].is_string())
                badges.push_back(environment["badge"].get<std::string>());
        }
    }
    std::error_code ec;
    // The tree is built anew each time, so files of earlier content or of a bucket since renamed
    // do not stay behind.
    fs::remove_all(CdnRoot(), ec);
    for (auto& [key, platform] : kBuckets) {
        auto bucket = config->find(key);
        // A platform without a bucket, or below without packed content, is skipped and is no
        // error, so a build may pack just one platform.
        if (bucket == config->end() || !bucket->is_string()) continue;
        fs::path source = settings.contentDir / "local" / platform;
        if (!fs::is_directory(source)) continue;
        // Every badge gets the same content: two platforms and three badges make six copies.
        for (const auto& badge : badges) {
            fs::path target = CdnRoot() / bucket->get<std::string>() / badge;
            fs::create_directories(target, ec);
            // Skipped when the folder could not be made, so that `ec` still holds that first
            // reason for the message.
            if (!ec) fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            if (ec) {
                error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
}

// Checks the input folders before it picks ports or starts the certificate run, so a wrong path is
// reported early. No server is started here.
bool DemoServers::Prepare(std::string& error) {
    std::error_code ec;
    fs::create_directories(settings.workDir, ec);
    if (ec) {
        error = "cannot create " + settings.workDir.string() + ": " + ec.message();
        return false;
    }
    if (!fs::exists(settings.demoDir / "db")) {
        error = "no demo documents in " + (settings.demoDir / "db").string();
        return false;
    }
    // An empty content folder means a run without packed content: no copies are made, and
    // RoleArguments leaves out the content folders.
    if (!settings.contentDir.empty() && !fs::is_directory(settings.contentDir / "local")) {
        error = "no packed content in " + (settings.contentDir / "local").string() +
                " (the build packs the demo content; see --content-dir)";
        return false;
    }
    if (!settings.contentDir.empty() && !PrepareCdn(error)) return false;
    // A port of 0 means none was found. The first port is only looked up, not held, so the second
    // lookup may give the same number and is repeated until the two differ.
    localPort = hostcommon::UnusedLoopbackPort();
    cloudPort = hostcommon::UnusedLoopbackPort();
    while (cloudPort == localPort && localPort != 0) cloudPort = hostcommon::UnusedLoopbackPort();
    if (localPort == 0 || cloudPort == 0) {
        error = "no free loopback port";
        return false;
    }
    // Certificate and key are kept from run to run and made again when either is missing. Changed
    // `certificateNames` therefore take effect only once the old files are gone.
    if (!fs::exists(CaFile()) || !fs::exists(settings.workDir / "tls" / "key.pem")) {
        std::vector<std::string> args = {"make-cert", "--out", (settings.workDir / "tls").string()};
        args.insert(args.end(), settings.certificateNames.begin(), settings.certificateNames.end());
        fs::path log = settings.workDir / "make-cert.log";
        int code = ChildProcess::Run(settings.serverBinary, args, log, 30);
        if (code != 0) {
            // The tool's own output went to the log, which is put into the message, as the exit
            // code alone would say little.
            error = "the certificate could not be made (" + settings.serverBinary + " exited with " +
                    std::to_string(code) + "): " + ReadTextFile(log);
            return false;
        }
    }
    return true;
}

// Each role gets its own port, port file and database in the work folder, while both import the
// same demo documents. The port has to be picked before, and the port file is what SetRole waits
// for.
std::vector<std::string> DemoServers::RoleArguments(const std::string& role) const {
    std::vector<std::string> args = {"serve",
                                     "--role",
                                     role,
                                     "--port",
                                     std::to_string(Port(role)),
                                     "--port-file",
                                     (settings.workDir / (role + ".port")).string(),
                                     "--db",
                                     (settings.workDir / (role + ".db")).string(),
                                     "--import-dir",
                                     (settings.demoDir / "db").string(),
                                     "--data",
                                     settings.demoDir.string(),
                                     "--quiet"};
    if (!settings.contentDir.empty()) {
        args.insert(args.end(), {"--local-root", (settings.contentDir / "local").string(), "--cdn-root", CdnRoot().string()});
        // The demo build's map of the demo town; both roles serve it, as either may be the database server.
        std::error_code ec;
        // The map is optional; with the error code passed, a path that cannot be examined counts
        // as no map and does not throw.
        if (auto tiles = settings.contentDir / "demo-map.mbtiles"; std::filesystem::is_regular_file(tiles, ec)) {
            args.insert(args.end(), {"--tiles", tiles.string()});
        }
    }
    if (!settings.apiKeyFile.empty()) args.insert(args.end(), {"--api-key-file", settings.apiKeyFile.string()});
    // What counts is that an entry exists, even one with an empty list. Setting no faults before
    // the start thus turns the hooks on, and faults can then be changed while the server runs.
    if (faults.count(role)) args.insert(args.end(), {"--test-hooks", "--hooks-file", HooksFile(role).string()});
    // Only the cloud role gets the certificate and key, and with them the local role's address.
    if (role == "cloud") {
        args.insert(args.end(), {"--tls-cert", CaFile().string(), "--tls-key",
                                 (settings.workDir / "tls" / "key.pem").string(), "--local-address", LocalAddress()});
    }
    return args;
}

bool DemoServers::IsUp(const std::string& role) {
    auto it = processes.find(role);
    return it != processes.end() && it->second && it->second->Running();
}

// Brings a role up or down; asking for the state it is already in succeeds. Going up blocks until
// the server has written its port, has exited, or 15 s have passed.
bool DemoServers::SetRole(const std::string& role, bool up, std::string& error) {
    // Unknown names are turned away before the lookup below, which would add an entry for them.
    if (role != "local" && role != "cloud") {
        error = "no server role \"" + role + "\"";
        return false;
    }
    if (Port(role) == 0) {
        error = "the servers were not prepared";
        return false;
    }
    auto& process = processes[role];
    if (!up) {
        if (process) process->Stop(5);
        // The next start decides anew whether the role has hooks.
        hooked.erase(role);
        eng::Log::Info("[HOST] the {} server is down", role);
        return true;
    }
    if (process && process->Running()) return true;
    process = std::make_unique<ChildProcess>();
    fs::path portFile = settings.workDir / (role + ".port");
    std::error_code ec;
    // The port stays the same through a restart, so a port file left from the last start would
    // look like an answer before the new server listens.
    fs::remove(portFile, ec);
    // Imports run again at each start; a fresh database keeps the demo's documents as they are. The
    // log and index files of the last one go too: a server killed before was never able to fold
    // them in, and the new database would take them for its own.
    for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal"})
        fs::remove(settings.workDir / (role + suffix), ec);
    if (!process->Start(settings.serverBinary, RoleArguments(role), LogFile(role), {}, {"MUSEUM_SERVER_API_KEY"})) {
        error = "cannot start " + settings.serverBinary;
        return false;
    }
    // Records what this process was started with. It must use the same test as RoleArguments, as
    // SetFaults relies on it to know whether the hooks path is there.
    if (faults.count(role)) hooked.insert(role);
    else hooked.erase(role);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        int port = 0;
        // The file may be absent, empty or half written: reading 482 where 48213 is due does not
        // match, and the loop tries again.
        if (in >> port && port == Port(role)) {
            eng::Log::Info("[HOST] the {} server answers on {} (pid {})", role,
                           role == "local" ? LocalAddress() : CloudAddress(), process->Pid());
            return true;
        }
        // Asks without waiting; a negative answer means the server still runs. One that fails at
        // once is reported with its log right away, not after the full 15 s.
        if (process->WaitForExit(0) >= 0) {
            error = "the " + role + " server exited with " + std::to_string(process->ExitCode()) + ": " +
                    ReadTextFile(LogFile(role));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "the " + role + " server did not listen within 15 s: " + ReadTextFile(LogFile(role));
    // A server that was too slow is stopped, so that it does not come up later while the caller
    // believes it is down.
    process->Stop(1);
    return false;
}

// Turns the faults into the JSON that goes both into the hooks file and to a running server, so
// the two cannot differ in form. An empty list gives an empty array.
nlohmann::json DemoServers::HookList(const std::vector<ServerFault>& list) {
    nlohmann::json hooks = nlohmann::json::array();
    for (const auto& fault : list) {
        // Only the path is always written; a fault with path "/x" and times 2 becomes
        // {"path":"/x","times":2}.
        nlohmann::json hook = {{"path", fault.path}};
        if (!fault.method.empty()) hook["method"] = fault.method;
        // A delay too short for the server's milliseconds still waits one.
        if (fault.delaySeconds > 0)
            hook["delayMs"] = std::max(1, static_cast<int>(std::lround(fault.delaySeconds * 1000)));
        if (fault.drop) hook["drop"] = true;
        if (fault.status > 0) hook["status"] = fault.status;
        // Body and truncation are optionals, so an empty body or a cut at 0 bytes is sent when
        // set, while a status or count of 0 means not given.
        if (fault.body) hook["body"] = *fault.body;
        if (fault.truncateBytes) hook["truncateBytes"] = *fault.truncateBytes;
        if (fault.times > 0) hook["times"] = fault.times;
        hooks.push_back(std::move(hook));
    }
    return hooks;
}

// Replaces the role's whole list and adds nothing to the earlier one. It works for a stopped role
// too, which then gets the faults at its next start.
bool DemoServers::SetFaults(const std::string& role, const std::vector<ServerFault>& list, std::string& error) {
    if (role != "local" && role != "cloud") {
        error = "no server role \"" + role + "\"";
        return false;
    }
    nlohmann::json hooks = HookList(list);
    // The file is what the role reads at its next start, so a restart keeps the current faults.
    fs::path file = HooksFile(role);
    std::string why;
    if (!eng::AtomicFile::Write(file, hooks.dump() + "\n", &why)) {
        error = "cannot write " + file.string() + ": " + why;
        return false;
    }
    // Recorded before the running server is told: if a step below fails, the file and this entry
    // already hold the new list, and a restart applies it.
    faults[role] = hooks;
    if (IsUp(role)) {
        // A server started before any faults were set has no hooks to talk to. The list is kept
        // all the same, so taking the role down and up again brings it in.
        if (!hooked.count(role)) {
            error = "the " + role + " server runs without fault hooks: its faults must be set before it starts";
            return false;
        }
        // The old hooks are cleared first so that they do not stay beside the new ones; between
        // the two requests the server has none. An empty list needs only the first.
        if (!Control(role, "DELETE", {}, error)) return false;
        if (!hooks.empty() && !Control(role, "POST", hooks.dump(), error)) return false;
    }
    if (list.empty())
        eng::Log::Info("[HOST] the {} server injects no faults", role);
    else
        eng::Log::Info("[HOST] the {} server injects {} fault(s): {}", role, list.size(), hooks.dump());
    return true;
}

namespace {
size_t KeepAnswer(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<std::string*>(user);
    size_t bytes = size * count;
    // Keeps at most 4096 bytes for the error text: with 4000 held and 500 more coming, 96 are
    // added.
    if (answer->size() < 4096) answer->append(data, std::min(bytes, 4096 - answer->size()));
    // The full count is returned even when part was dropped, because libcurl takes any other
    // number as a write error and breaks off the transfer.
    return bytes;
}
}  // namespace

// Sends one request to the role's hooks path and waits for the answer. Everything but a status of
// exactly 200 is a failure, and the message then carries the start of the answer.
bool DemoServers::Control(const std::string& role, const std::string& method, const std::string& body,
                          std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no HTTP client for the server's control path";
        return false;
    }
    std::string url = (role == "local" ? LocalAddress() : CloudAddress()) + "/_test/hooks";
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string caFile = CaFile().string();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
        // libcurl does not copy these bytes, so `body` must stay alive until the transfer is done.
        // The size is given so that it need not look for a terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The cloud role uses the certificate made in Prepare, which no system store knows, so libcurl
    // is told to accept it as an authority.
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    CURLcode code = curl_easy_perform(curl);
    // Stays 0 when no answer came, in which case the message below uses libcurl's own error text.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle only points to the header list, so it is freed after the transfer. Nothing
    // returns between the handle's creation and this cleanup, so neither leaks.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || status != 200) {
        error = method + " " + url + " failed: " +
                (code != CURLE_OK ? std::string(curl_easy_strerror(code))
                                  : "status " + std::to_string(status) + " " + answer);
        return false;
    }
    return true;
}

}  // namespace guidehost
