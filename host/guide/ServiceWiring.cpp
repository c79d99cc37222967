/*
 * Describes the connections for either the demo servers or an operator's address as a plain
 * ServiceWiring value, then applies such a value to an engine. Building one touches no engine;
 * ApplyServiceWiring alone does, by giving it a new HTTP transport and a new remote-configuration
 * service.
 */
#include "host/guide/ServiceWiring.h"

#include <memory>

#include "engine/core/Engine.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "engine/services/HttpRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"
#include "host/guide/DemoServers.h"

namespace guidehost {

ServiceWiring DemoWiring(const DemoServers& servers, const std::string& contentDeliveryHost) {
    ServiceWiring wiring;
    wiring.configUrl = servers.CloudAddress() + "/remote-config";
    wiring.hostRoutes[contentDeliveryHost + ":443"] = "127.0.0.1:" + std::to_string(servers.Port("cloud"));
    wiring.caFile = servers.CaFile().string();
    return wiring;
}

ServiceWiring RemoteWiring(const std::string& configUrl, const std::string& caFile) {
    ServiceWiring wiring;
    wiring.configUrl = configUrl;
    wiring.caFile = caFile;
    // "https://host:port/path": the authority, with the scheme's port when it names none.
    const bool tls = configUrl.starts_with("https://");
    std::string rest = configUrl.substr(configUrl.find("://") + 3);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information before the "@" is dropped first, as a colon in it would pass for the start
    // of a port.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // An IPv6 address has colons of its own, so a colon counts only after the closing bracket:
    // "[::1]" gets ":443" or ":80" added, while "[::1]:8443" keeps its port.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort) authority += tls ? ":443" : ":80";
    // Any host on port 443: the content-delivery host is named after the project id, which only
    // the configuration's answer tells.
    if (!authority.empty() && authority[0] != ':') wiring.hostRoutes[":443"] = authority;
    return wiring;
}

void ApplyServiceWiring(eng::Engine& engine, const ServiceWiring& wiring) {
    eng::CurlTransportSettings curl;
    curl.hostRoutes = wiring.hostRoutes;
    curl.caFile = wiring.caFile;
    engine.System<eng::HttpClient>().SetTransport(std::make_unique<eng::CurlTransport>(curl));
    eng::HttpRemoteConfigSettings config;
    config.configUrl = wiring.configUrl;
    engine.System<eng::RemoteConfigSystem>().SetService(std::make_unique<eng::HttpRemoteConfigService>(config));
}

}  // namespace guidehost
