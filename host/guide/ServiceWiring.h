#pragma once
// How the host connects the app's platform services to the world: where the remote
// configuration comes from, which host names reach which loopback servers (URLs keep their exact
// text), and which certificate a TLS peer must show.

#include <map>
#include <string>

namespace eng {
class Engine;
}

namespace guidehost {

class DemoServers;

struct ServiceWiring {
    std::string configUrl;                            // empty: the app has no remote configuration
    std::map<std::string, std::string> hostRoutes;    // "host:port" -> "127.0.0.1:port"
    std::string caFile;                               // empty: the system's trust store
};

// The demo servers as the app should see them: the configuration from the cloud role, the
// content-delivery host routed to it, its certificate trusted.
ServiceWiring DemoWiring(const DemoServers& servers, const std::string& contentDeliveryHost);

// A museum operator's servers: the configuration from `configUrl`, whose answer names the local
// server and the database; the cloud's content-delivery host (any host on port 443) is reached at
// the configuration's host and port, as the cloud role serves both. `caFile` empty: the system's
// trust store.
ServiceWiring RemoteWiring(const std::string& configUrl, const std::string& caFile);

// Sets the engine's HTTP transport and remote-configuration service.
void ApplyServiceWiring(eng::Engine& engine, const ServiceWiring& wiring);

}  // namespace guidehost
