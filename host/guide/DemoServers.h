#pragma once
// The reference museum servers of a demo run: the local role (the museum's own server) and the
// cloud role (TLS with a certificate made for the run), each a museum-server process on loopback
// with the demo's documents. A role keeps its port across a stop and a start, so an address the
// app has learnt stays right when the server comes back.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/ChildProcess.h"
#include "host/guide/VisitScenario.h"

namespace guidehost {

struct DemoServerSettings {
    std::string serverBinary;           // the museum-server program
    std::filesystem::path demoDir;      // db/, images/, remote-config.json
    std::filesystem::path contentDir;   // packed content: local/<platform>/catalog and bundles
    std::filesystem::path workDir;      // databases, certificate, port files, server logs
    std::filesystem::path apiKeyFile;   // empty: the servers ask for no key
    std::vector<std::string> certificateNames = {"127.0.0.1", "localhost", "*.cdn.test"};
};

class DemoServers {
public:
    explicit DemoServers(DemoServerSettings settings);
    ~DemoServers();

    // Picks the ports and makes the certificate (once per work folder).
    bool Prepare(std::string& error);
    // Starts or stops a role ("local" or "cloud"); waits until a started one listens.
    bool SetRole(const std::string& role, bool up, std::string& error);
    bool IsUp(const std::string& role);
    // Replaces the faults a role injects (the server's fault hooks). A role that was given faults
    // starts with the hooks switched on and its current faults installed, also after a restart; a
    // running one takes the new list at once, provided it was started after its first faults.
    bool SetFaults(const std::string& role, const std::vector<ServerFault>& faults, std::string& error);
    // The server's hook list for the faults.
    static nlohmann::json HookList(const std::vector<ServerFault>& faults);

    std::string LocalAddress() const { return "http://127.0.0.1:" + std::to_string(localPort); }
    std::string CloudAddress() const { return "https://127.0.0.1:" + std::to_string(cloudPort); }
    int Port(const std::string& role) const { return role == "local" ? localPort : cloudPort; }
    // The certificate a client trusts to reach the cloud role.
    std::filesystem::path CaFile() const { return settings.workDir / "tls" / "cert.pem"; }
    std::filesystem::path LogFile(const std::string& role) const { return settings.workDir / (role + ".log"); }

    // The project id of the demo's remote configuration (its content-delivery host starts with
    // it); empty when the file has none.
    std::string ProjectId() const;

    // The museum-server beside this program in the build tree.
    static std::string DefaultServerBinary();
    // The demo content the same build packed.
    static std::filesystem::path DefaultContentDir();
    // The cloud's folders: <bucket>/<badge>/ of every bucket and badge of the demo's remote
    // configuration, each a copy of the platform folder its bucket stands for.
    std::filesystem::path CdnRoot() const { return settings.workDir / "cdn"; }

private:
    bool PrepareCdn(std::string& error);
    std::vector<std::string> RoleArguments(const std::string& role) const;
    std::filesystem::path HooksFile(const std::string& role) const {
        return settings.workDir / (role + "-faults.json");
    }
    // Sends a request to a running role's control path; false with `error` unless it answers 200.
    bool Control(const std::string& role, const std::string& method, const std::string& body, std::string& error);

    DemoServerSettings settings;
    int localPort = 0;
    int cloudPort = 0;
    std::map<std::string, std::unique_ptr<hostcommon::ChildProcess>> processes;
    std::map<std::string, nlohmann::json> faults;  // role -> its current hook list
    std::set<std::string> hooked;                  // roles whose running process has the hooks on
};

}  // namespace guidehost
