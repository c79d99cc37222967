#include "host/guide/DemoServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/services/BoundedJson.h"

namespace guidehost {

namespace fs = std::filesystem;

DemoServers::DemoServers(DemoServerSettings settingsIn) : settings(std::move(settingsIn)) {}

DemoServers::~DemoServers() {
    for (auto& [role, process] : processes)
        if (process) process->Stop(5);
}

std::string DemoServers::ProjectId() const {
    std::string error;
    auto config = eng::BoundedJson::Parse(ReadTextFile(settings.demoDir / "remote-config.json"), {}, error);
    if (!config || !config->is_object() || !config->contains("projectId") || !(*config)["projectId"].is_string())
        return {};
    return (*config)["projectId"].get<std::string>();
}

int DemoServers::UnusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);  // never listened on: connections are refused
    return port;
}

std::string DemoServers::DefaultServerBinary() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "museum-server";
    return (self.parent_path().parent_path() / "museum-server" / "museum-server").string();
}

fs::path DemoServers::DefaultContentDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "demo-content";
    return self.parent_path().parent_path().parent_path() / "demo-content";
}

bool DemoServers::PrepareCdn(std::string& error) {
    std::string parseError;
    auto config = eng::BoundedJson::Parse(ReadTextFile(settings.demoDir / "remote-config.json"), {}, parseError);
    if (!config || !config->is_object()) {
        error = "the demo's remote configuration does not read: " + parseError;
        return false;
    }
    static const std::pair<const char*, const char*> kBuckets[] = {{"bucketId-Android", "Android"},
                                                                   {"bucketId-IOS", "iOS"},
                                                                   {"bucketId-Win", "StandaloneWindows64"},
                                                                   {"bucketId-Debug", "Debug"}};
    std::vector<std::string> badges;
    if (auto it = config->find("environments"); it != config->end() && it->is_object()) {
        for (auto& [name, environment] : it->items()) {
            if (environment.is_object() && environment.contains("badge") && environment["badge"].is_string())
                badges.push_back(environment["badge"].get<std::string>());
        }
    }
    std::error_code ec;
    fs::remove_all(CdnRoot(), ec);
    for (auto& [key, platform] : kBuckets) {
        auto bucket = config->find(key);
        if (bucket == config->end() || !bucket->is_string()) continue;
        fs::path source = settings.contentDir / "local" / platform;
        if (!fs::is_directory(source)) continue;
        for (const auto& badge : badges) {
            fs::path target = CdnRoot() / bucket->get<std::string>() / badge;
            fs::create_directories(target, ec);
            if (!ec) fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            if (ec) {
                error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
}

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
    if (!settings.contentDir.empty() && !fs::is_directory(settings.contentDir / "local")) {
        error = "no packed content in " + (settings.contentDir / "local").string() +
                " (the build packs the demo content; see --content-dir)";
        return false;
    }
    if (!settings.contentDir.empty() && !PrepareCdn(error)) return false;
    localPort = UnusedLoopbackPort();
    cloudPort = UnusedLoopbackPort();
    while (cloudPort == localPort && localPort != 0) cloudPort = UnusedLoopbackPort();
    if (localPort == 0 || cloudPort == 0) {
        error = "no free loopback port";
        return false;
    }
    if (!fs::exists(CaFile()) || !fs::exists(settings.workDir / "tls" / "key.pem")) {
        std::vector<std::string> args = {"make-cert", "--out", (settings.workDir / "tls").string()};
        args.insert(args.end(), settings.certificateNames.begin(), settings.certificateNames.end());
        fs::path log = settings.workDir / "make-cert.log";
        int code = ChildProcess::Run(settings.serverBinary, args, log, 30);
        if (code != 0) {
            error = "the certificate could not be made (" + settings.serverBinary + " exited with " +
                    std::to_string(code) + "): " + ReadTextFile(log);
            return false;
        }
    }
    return true;
}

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
    }
    if (!settings.apiKeyFile.empty()) args.insert(args.end(), {"--api-key-file", settings.apiKeyFile.string()});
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

bool DemoServers::SetRole(const std::string& role, bool up, std::string& error) {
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
        eng::Log::Info("[HOST] the " + role + " server is down");
        return true;
    }
    if (process && process->Running()) return true;
    process = std::make_unique<ChildProcess>();
    fs::path portFile = settings.workDir / (role + ".port");
    std::error_code ec;
    fs::remove(portFile, ec);
    // Imports run again at each start; a fresh database keeps the demo's documents as they are.
    fs::remove(settings.workDir / (role + ".db"), ec);
    if (!process->Start(settings.serverBinary, RoleArguments(role), LogFile(role), {}, {"MUSEUM_SERVER_API_KEY"})) {
        error = "cannot start " + settings.serverBinary;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port && port == Port(role)) {
            eng::Log::Info("[HOST] the " + role + " server answers on " +
                           (role == "local" ? LocalAddress() : CloudAddress()));
            return true;
        }
        if (process->WaitForExit(0) >= 0) {
            error = "the " + role + " server exited with " + std::to_string(process->ExitCode()) + ": " +
                    ReadTextFile(LogFile(role));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "the " + role + " server did not listen within 15 s: " + ReadTextFile(LogFile(role));
    process->Stop(1);
    return false;
}

}  // namespace guidehost
