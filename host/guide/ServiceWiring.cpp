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
