#include "host/museum-server/ServerOptions.h"

#include <charconv>

namespace museum {

namespace {
bool ParseInt(const std::string& text, long long low, long long high, long long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}
}  // namespace

std::string ServerUsage() {
    return R"(museum-server: the reference museum server (local and cloud roles)

  museum-server serve --db FILE [options]
      --role local|cloud      local: catalog and bundles under the platform folders, /find,
                              /distinct, /trigger_experience; cloud: content-delivery paths,
                              /find, /distinct, /download/image/, /remote-config (default local)
      --bind ADDRESS          address to listen on (default 127.0.0.1)
      --port N                port (default 8080 local, 8443 cloud; 0 picks a free one)
      --port-file FILE        write the port there once listening
      --db FILE               the SQLite database (documents, events, triggers)
      --import-dir DIR        import every DIR/*.json into the database before serving
      --data DIR              served folder (default .): images/, remote-config.json
      --local-root DIR        platform folders of the local role (default <data>/local)
      --cdn-root DIR          <bucket>/<badge>/ folders of the cloud role (default <data>/cdn)
      --api-key-file FILE     require this key in "Api-Key" on /find and /distinct
                              (or set MUSEUM_SERVER_API_KEY); never give a key as an argument
      --tls-cert FILE --tls-key FILE   serve HTTPS (required for the cloud role)
      --plain-http            let the cloud role serve plain HTTP
      --local-address URL     what "${local}" in remote-config.json becomes
                              (default http://127.0.0.1:8080)
      --threads N             worker threads = connections served at once (default 256)
      --max-events N          refuse analytics events beyond this many stored (default 1000000)
      --test-hooks            enable the fault hooks and /_test/ control paths (tests only)
      --hooks-file FILE       hooks to install at start (needs --test-hooks)
      --quiet                 no access log
  museum-server import --db FILE COLLECTION.json...
  museum-server events --db FILE [--name EVENT]
  museum-server triggers --db FILE
  museum-server make-cert --out DIR HOST...
)";
}

std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error) {
    ServerOptions options;
    std::size_t i = 0;
    if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
        const std::string& command = args[0];
        if (command == "serve") options.command = ServerOptions::Command::Serve;
        else if (command == "import") options.command = ServerOptions::Command::Import;
        else if (command == "events") options.command = ServerOptions::Command::Events;
        else if (command == "triggers") options.command = ServerOptions::Command::Triggers;
        else if (command == "make-cert") options.command = ServerOptions::Command::MakeCert;
        else if (command == "help") options.command = ServerOptions::Command::Help;
        else {
            error = "unknown command \"" + command + "\"";
            return std::nullopt;
        }
        i = 1;
    }
    using Command = ServerOptions::Command;
    const Command command = options.command;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto number = [&](long long low, long long high, long long& out) {
            std::string text;
            if (!value(text)) return false;
            if (!ParseInt(text, low, high, out)) {
                error = arg + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        bool ok = true;
        long long n = 0;
        if (arg == "-h" || arg == "--help") {
            options.command = Command::Help;
            return options;
        } else if (arg == "--db") {
            ok = value(options.dbFile);
        } else if (command == Command::Serve && arg == "--role") {
            std::string role;
            ok = value(role);
            if (ok && role == "local") options.role = ServerRole::Local;
            else if (ok && role == "cloud") options.role = ServerRole::Cloud;
            else if (ok) {
                error = "--role is local or cloud";
                return std::nullopt;
            }
        } else if (command == Command::Serve && arg == "--bind") {
            ok = value(options.bindAddress);
        } else if (command == Command::Serve && arg == "--port") {
            ok = number(0, 65535, n);
            options.port = static_cast<int>(n);
        } else if (command == Command::Serve && arg == "--port-file") {
            ok = value(options.portFile);
        } else if (command == Command::Serve && arg == "--import-dir") {
            ok = value(options.importDir);
        } else if (command == Command::Serve && arg == "--data") {
            ok = value(options.dataDir);
        } else if (command == Command::Serve && arg == "--local-root") {
            ok = value(options.localRoot);
        } else if (command == Command::Serve && arg == "--cdn-root") {
            ok = value(options.cdnRoot);
        } else if (command == Command::Serve && arg == "--api-key-file") {
            ok = value(options.apiKeyFile);
        } else if (arg == "--api-key" || arg.rfind("--api-key=", 0) == 0) {
            error = "a key on the command line shows in the process list; use --api-key-file FILE or " +
                    std::string(ServerOptions::kApiKeyEnv);
            return std::nullopt;
        } else if (command == Command::Serve && arg == "--tls-cert") {
            ok = value(options.tlsCert);
        } else if (command == Command::Serve && arg == "--tls-key") {
            ok = value(options.tlsKey);
        } else if (command == Command::Serve && arg == "--plain-http") {
            options.plainHttp = true;
        } else if (command == Command::Serve && arg == "--local-address") {
            ok = value(options.localAddress);
        } else if (command == Command::Serve && arg == "--threads") {
            ok = number(2, 1024, n);
            options.threads = static_cast<int>(n);
        } else if (command == Command::Serve && arg == "--max-events") {
            ok = number(0, 1000000000, n);
            options.maxEvents = static_cast<std::size_t>(n);
        } else if (command == Command::Serve && arg == "--test-hooks") {
            options.testHooks = true;
        } else if (command == Command::Serve && arg == "--hooks-file") {
            ok = value(options.hooksFile);
        } else if (command == Command::Serve && arg == "--quiet") {
            options.quiet = true;
        } else if (command == Command::Events && arg == "--name") {
            ok = value(options.eventName);
        } else if (command == Command::MakeCert && arg == "--out") {
            ok = value(options.outDir);
        } else if ((command == Command::Import || command == Command::MakeCert) && !arg.empty() && arg[0] != '-') {
            options.inputs.push_back(arg);
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
    }

    switch (command) {
        case Command::Serve:
            if (options.dbFile.empty()) error = "serve needs --db FILE";
            else if (options.UsesTls() != !options.tlsKey.empty()) error = "--tls-cert and --tls-key go together";
            else if (options.role == ServerRole::Cloud && !options.UsesTls() && !options.plainHttp)
                error = "the cloud role serves HTTPS: give --tls-cert and --tls-key (or --plain-http)";
            else if (!options.hooksFile.empty() && !options.testHooks) error = "--hooks-file needs --test-hooks";
            break;
        case Command::Import:
            if (options.dbFile.empty()) error = "import needs --db FILE";
            else if (options.inputs.empty()) error = "import needs at least one COLLECTION.json";
            break;
        case Command::Events:
        case Command::Triggers:
            if (options.dbFile.empty()) error = "this command needs --db FILE";
            break;
        case Command::MakeCert:
            if (options.outDir.empty()) error = "make-cert needs --out DIR";
            else if (options.inputs.empty()) error = "make-cert needs at least one host name";
            break;
        case Command::Help:
            break;
    }
    if (!error.empty()) return std::nullopt;
    if (options.localRoot.empty()) options.localRoot = options.dataDir + "/local";
    if (options.cdnRoot.empty()) options.cdnRoot = options.dataDir + "/cdn";
    return options;
}

}  // namespace museum
