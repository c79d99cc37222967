/*
 * Turns the argument list into a checked ServerOptions, or into one error text. DescribeOptions
 * builds a CLI::App with one subcommand per table row, and its options write straight into the
 * ServerOptions object they were given, so that object has to outlive the app. ParseServerOptions
 * adds the default command, parses, checks what the chosen command needs, and only then fills in
 * the folders that depend on other options. ServerUsage builds the same description around a
 * throwaway object, so the help text and the parser share one source.
 */
#include "host/museum-server/ServerOptions.h"

#include <filesystem>

#include "host/common/CommandLine.h"
#include "host/museum-server/DocumentStore.h"
#include "host/museum-server/PostgresDocumentStore.h"

#include <algorithm>
#include <filesystem>

namespace museum {

namespace {

using Command = ServerOptions::Command;

// One row per command. DescribeOptions unpacks rows by position, so the order of these members
// matters there.
struct CommandName {
    const char* name;
    Command command;
    const char* description;
};

// Both the subcommands and the test for an unknown command are driven by this table. A new command
// needs a row here and a case in the switches on Command below.
const CommandName kCommands[] = {
    {"serve", Command::Serve, "serve the local or the cloud role (the command when none is named)"},
    {"import", Command::Import, "replace collections of the database with COLLECTION.json files"},
    {"events", Command::Events, "list the analytics events phones sent, one JSON object a line"},
    {"triggers", Command::Triggers, "list the experience triggers phones sent, one JSON object a line"},
    {"make-cert", Command::MakeCert, "write a self-signed certificate and key for the cloud role"},
    {"help", Command::Help, "show this text"},
};

// A served folder named on the command line: refused at start when it is not there, so that a
// mistyped path is not found out one 404 at a time.
std::string ServedFolderProblem(const char* option, const std::string& folder) {
    // The error_code overloads report trouble by returning false instead of throwing. The folder
    // test comes first; the second test only picks the wording, telling a plain file at that path
    // from nothing there. An empty result means the folder can be used.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    if (std::filesystem::exists(folder, ec)) return std::string(option) + " " + folder + " is not a folder";
    return std::string(option) + " " + folder + " does not exist";
}

// Builds the range and its message from the same two bounds, so they cannot drift apart: (0,
// 65535) gives "needs a number from 0 to 65535". The bounds are stored as double, which is exact
// for whole numbers up to 2^53, far above the limits used here.
hostcommon::NumberCheck WholeNumberFrom(long long low, long long high) {
    return {.low = static_cast<double>(low),
            .high = static_cast<double>(high),
            .needs = "needs a number from " + std::to_string(low) + " to " + std::to_string(high)};
}

// What every command takes: the help flag, --db (listed where it means something) and the
// refusal of a key on the command line.
void AddCommonOptions(CLI::App& command, ServerOptions& options, const char* dbDescription) {
    // Each subcommand gets its own help flag, so "serve --help" lists the options of serve alone.
    hostcommon::AddHelpFlag(command);
    auto* db = command.add_option("--db", options.dbFile, dbDescription ? dbDescription : "")->type_name("FILE|URL");
    // A PostgreSQL URL with a password is refused before anything is opened or logged.
    db->check(
        [](const std::string& location) {
            // A CLI11 check returns an empty string for an accepted value and the error text
            // otherwise. A location that is no PostgreSQL URL is taken as a file name and passes;
            // whether the file can be opened is found out later.
            return DocumentStore::IsPostgresUrl(location) ? PostgresDocumentStore::CheckUrl(location) : std::string();
        },
        "", "");
    // An empty group name hides an option from the help but leaves it working, so --db is still
    // accepted by commands that have no use for it.
    if (!dbDescription) db->group("");
    command
        .add_option_function<std::string>(
            "--api-key",
            [](const std::string&) {
                // The message leaves out the value that was given, so the key is not repeated in
                // the error output. Accepting zero or one value below brings both "--api-key" and
                // "--api-key KEY" here, and trigger_on_parse refuses it as soon as it is met, not
                // after the rest of the line.
                throw CLI::ValidationError("a key on the command line shows in the process list; use --api-key-file "
                                           "FILE or " +
                                           std::string(ServerOptions::kApiKeyEnv));
            },
            "")
        ->expected(0, 1)
        ->group("")
        ->trigger_on_parse();
}

void AddServeOptions(CLI::App& serve, ServerOptions& options) {
    serve
        .add_option_function<std::string>(
            "--role",
            [&options](const std::string& role) {
                // The callback only runs when --role is given; otherwise the role keeps its
                // initial Local. The names are compared exactly, so "Cloud" is refused.
                if (role == "local") options.role = ServerRole::Local;
                else if (role == "cloud") options.role = ServerRole::Cloud;
                else throw CLI::ValidationError("--role is local or cloud");
            },
            "local: catalog and bundles under the platform folders, /find,\n"
            "/distinct, /trigger_experience; cloud: content-delivery paths,\n"
            "/find, /distinct, /download/image/, /remote-config (default local);\n"
            "both: POST /analytics (usage events, at most 1000 a request,\n"
            "--max-events in all: 507 beyond) and /tiles/; the writes need the\n"
            "key when there is one (401) and keep to --write-rate (429)")
        ->type_name("local|cloud")
        ->trigger_on_parse();
    serve.add_option("--bind", options.bindAddress, "address to listen on (default 127.0.0.1)")->type_name("ADDRESS");
    // The initial -1 lies outside this range, so it can only mean that no port was given.
    // EffectivePort works out the role's default when asked, which makes the order of --port and
    // --role irrelevant: "--role cloud" alone gives 8443, while "--port 0" stays 0.
    hostcommon::AddNumberOption(serve, "--port", options.port, WholeNumberFrom(0, 65535),
                                "port (default 8080 local, 8443 cloud; 0 picks a free one)")
        ->type_name("N");
    serve.add_option("--port-file", options.portFile, "write the port there once listening")->type_name("FILE");
    serve.add_option("--import-dir", options.importDir, "import every DIR/*.json into the database before serving")
        ->type_name("DIR");
    serve.add_option("--data", options.dataDir, "served folder (default .): images/, remote-config.json")
        ->type_name("DIR");
    // Left empty when not given, here and for --cdn-root. ParseServerOptions needs that to tell a
    // folder the user named, which has to exist, from one derived from --data.
    serve.add_option("--local-root", options.localRoot, "platform folders of the local role (default <data>/local)")
        ->type_name("DIR");
    serve.add_option("--cdn-root", options.cdnRoot, "<bucket>/<badge>/ folders of the cloud role (default <data>/cdn)")
        ->type_name("DIR");
    serve.add_option("--api-key-file", options.apiKeyFile,
                     "require this key in \"Api-Key\" on /find, /distinct, /analytics and\n"
                     "/trigger_experience (or set " + std::string(ServerOptions::kApiKeyEnv) +
                         ");\nnever give a key as an argument")
        ->type_name("FILE");
    serve.add_option("--tiles", options.tilesFile,
                     "serve /tiles/Z/X/Y.png from this MBTiles file (png tiles);\n"
                     "a file that is no MBTiles stops the server at start")
        ->type_name("FILE.mbtiles");
    serve.add_option("--tls-cert", options.tlsCert, "serve HTTPS with this certificate (required for the cloud role)")
        ->type_name("FILE");
    serve.add_option("--tls-key", options.tlsKey, "the certificate's private key (goes with --tls-cert)")
        ->type_name("FILE");
    serve.add_flag("--plain-http", options.plainHttp, "let the cloud role serve plain HTTP");
    serve.add_option("--local-address", options.localAddress,
                     "what \"${local}\" in remote-config.json becomes\n(default http://127.0.0.1:8080)")
        ->type_name("URL");
    hostcommon::AddNumberOption(serve, "--threads", options.threads, WholeNumberFrom(2, 1024),
                                "threads that answer requests (database, pictures, files);\n"
                                "connections need none (default 32)")
        ->type_name("N");
    hostcommon::AddNumberOption(serve, "--max-queued", options.queueLimit, WholeNumberFrom(1, 1000000),
                                "requests waiting for a thread; beyond: 503 (default 1024)")
        ->type_name("N");
    hostcommon::AddNumberOption(serve, "--max-connections", options.maxConnections, WholeNumberFrom(1, 1000000),
                                "connections in all; beyond: 503 (default 4096, lowered to\n"
                                "what the open-file limit allows)")
        ->type_name("N");
    hostcommon::AddNumberOption(serve, "--max-connections-per-client", options.maxConnectionsPerClient,
                                WholeNumberFrom(1, 1000000),
                                "connections from one address (phones behind one\n"
                                "router or carrier NAT share it); beyond: 503 (default 256)")
        ->type_name("N");
    // Shared by the four timeouts. lowOpen excludes the lower bound itself, so 0 is refused while
    // 0.5 and 3600 are accepted; a timeout therefore cannot be switched off with 0.
    const hostcommon::NumberCheck seconds{.low = 0, .high = 3600, .lowOpen = true,
                                          .needs = "needs a number of seconds above 0, at most 3600"};
    hostcommon::AddNumberOption(serve, "--header-timeout", options.headerTimeout, seconds,
                                "seconds a request's header may take (default 10)")
        ->type_name("S");
    hostcommon::AddNumberOption(serve, "--body-timeout", options.bodyTimeout, seconds,
                                "seconds a request's body may take (default 30)")
        ->type_name("S");
    hostcommon::AddNumberOption(serve, "--idle-timeout", options.idleTimeout, seconds,
                                "seconds a kept-alive connection may wait for its next\n"
                                "request (default 3; at most 100 requests a connection)")
        ->type_name("S");
    hostcommon::AddNumberOption(serve, "--write-timeout", options.writeTimeout, seconds,
                                "seconds a client may take to read each 64 KiB of an\n"
                                "answer (default 30)")
        ->type_name("S");
    hostcommon::AddNumberOption(serve, "--max-events", options.maxEvents, WholeNumberFrom(0, 1000000000),
                                "refuse analytics events beyond this many stored (default 1000000)")
        ->type_name("N");
    // Stays empty when not given; the default depends on --db and is worked out after parsing,
    // when the database location is known.
    serve.add_option("--picture-cache", options.pictureCacheDir,
                     "where scaled pictures of /download/image/ are kept\n(default <db>.picture-cache; not in a served folder)")
        ->type_name("DIR");
    hostcommon::AddNumberOption(serve, "--picture-cache-mb", options.pictureCacheMegabytes, WholeNumberFrom(1, 1000000),
                                "MiB the scaled pictures may take; the least used go first (default 256)")
        ->type_name("N");
    // Here 0 is a value with a meaning of its own (choose from the number of cores), so the range
    // starts at 0, unlike --threads, which needs at least 2.
    hostcommon::AddNumberOption(serve, "--scale-jobs", options.scaleJobs, WholeNumberFrom(0, 64),
                                "pictures scaled at once (default 0: half the cores, 1 to 4)")
        ->type_name("N");
    hostcommon::AddNumberOption(serve, "--scale-queue", options.scaleQueue, WholeNumberFrom(0, 1024),
                                "picture requests that wait for a scaling place; beyond them,\n"
                                "and after 10 s of waiting, 503 with Retry-After (default 16)")
        ->type_name("N");
    hostcommon::AddNumberOption(serve, "--write-rate", options.writeRate, WholeNumberFrom(0, 1000000),
                                "writes to /analytics and /trigger_experience a minute per client\n"
                                "address; beyond them 429 with Retry-After (default 120; 0: no limit)")
        ->type_name("N");
    // Starts at 1 although --write-rate may be 0: the way to lift the limit is a rate of 0, not a
    // burst of 0.
    hostcommon::AddNumberOption(serve, "--write-burst", options.writeBurst, WholeNumberFrom(1, 1000000),
                                "writes a client address may send at once (default 60)")
        ->type_name("N");
    serve.add_flag("--test-hooks", options.testHooks, "enable the fault hooks and /_test/ control paths (tests only)");
    serve.add_option("--hooks-file", options.hooksFile, "hooks to install at start (needs --test-hooks)")
        ->type_name("FILE");
    serve.add_flag("--quiet", options.quiet, "print only warnings and errors: no access log, no start and stop lines");
}

// The whole command line, read into `options`.
void DescribeOptions(CLI::App& app, ServerOptions& options) {
    hostcommon::PrepareCommandLine(app);
    app.description("museum-server: the reference museum server (local and cloud roles)\n");
    app.get_formatter()->column_width(26);
    hostcommon::AddHelpFlag(app);
    // Zero subcommands are allowed so that a bare "-h" can be parsed at the top level. Two are
    // refused, which is what lets import and make-cert both write to options.inputs.
    app.require_subcommand(0, 1);
    for (const auto& [name, command, description] : kCommands) {
        auto* sub = app.add_subcommand(name, description);
        // Runs when the parser meets the subcommand's name and records which one was chosen;
        // without it the command would stay Serve. The init-capture copies the enum value, since
        // the callback runs long after this loop pass has ended.
        sub->preparse_callback([&options, command = command](std::size_t) { options.command = command; });
        const char* db = nullptr;
        // A null description left by this switch tells AddCommonOptions to hide --db. The switches
        // on Command have no default branch, so a compiler that warns about unhandled enum values
        // points out each place a new command has to be added.
        switch (command) {
            case Command::Serve:
            case Command::Import:
                db = "the database (documents, events, triggers): a SQLite\n"
                     "file, or postgresql://[USER@]HOST/NAME, which several servers\n"
                     "may share (the password in PGPASSWORD or ~/.pgpass, never\n"
                     "in the URL)";
                break;
            case Command::Events:
            case Command::Triggers:
                db = "the database to read: a SQLite file or postgresql://...";
                break;
            case Command::MakeCert:
            case Command::Help:
                break;
        }
        AddCommonOptions(*sub, options, db);
        switch (command) {
            case Command::Serve:
                AddServeOptions(*sub, options);
                break;
            case Command::Import:
                // The empty type name keeps the help from adding a type after the positional's own
                // name, which already says what is wanted. The same holds for HOST below.
                sub->add_option("COLLECTION.json", options.inputs, "a collection: its file name names it")
                    ->type_name("");
                break;
            case Command::Events:
                sub->add_option("--name", options.eventName, "only events of this name")->type_name("EVENT");
                break;
            case Command::MakeCert:
                sub->add_option("--out", options.outDir, "the folder cert.pem and key.pem go to")->type_name("DIR");
                sub->add_option("HOST", options.inputs, "the host names (or addresses) the certificate is for")
                    ->type_name("");
                break;
            case Command::Triggers:
            case Command::Help:
                break;
        }
    }
}

}  // namespace

// The options object only gives the description something to bind to; nothing is parsed into it.
// Mode All expands the subcommands, so the text covers the options of each command and not just
// their names.
std::string ServerUsage() {
    ServerOptions options;
    CLI::App app("", "museum-server");
    DescribeOptions(app, options);
    return app.help("", CLI::AppFormatMode::All);
}

// `error` has to be empty on entry: after the checks, any text in it counts as a refusal.
// `options` is declared before `app`, so the app, which keeps references into it, is destroyed
// first.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error) {
    ServerOptions options;
    CLI::App app("", "museum-server");
    DescribeOptions(app, options);

    // The first argument names the command unless it is an option: then the command is serve.
    std::vector<std::string> line = args;
    // {"--db", "m.db"} is not named and becomes {"serve", "--db", "m.db"}; {"import", "a.json"} is
    // named and stays as it is. A lone "-h" or "--help" gets no "serve" in front, so it shows the
    // help of the whole program instead of that of serve.
    const bool named = !args.empty() && !args[0].empty() && args[0][0] != '-';
    if (named) {
        bool known = false;
        for (const auto& c : kCommands) known = known || args[0] == c.name;
        if (!known) {
            error = "unknown command \"" + args[0] + "\"";
            return std::nullopt;
        }
    } else if (args.empty() || (args[0] != "-h" && args[0] != "--help")) {
        line.insert(line.begin(), "serve");
    }

    const auto parsed = hostcommon::ParseCommandLine(app, line);
    if (parsed.status == hostcommon::ParsedCommandLine::Status::Help) {
        // Overwrites the command the subcommand callback recorded, and returns before the checks,
        // so "serve --help" works without --db.
        options.command = Command::Help;
        return options;
    }
    if (parsed.status == hostcommon::ParsedCommandLine::Status::Error) {
        error = parsed.error.Text();
        return std::nullopt;
    }

    // Each chain stops at its first problem, so one error is reported at a time. These rules join
    // several options, or depend on the command, and so can only be tested once the whole line has
    // been read.
    switch (options.command) {
        case Command::Serve:
            // The certificate test compares two booleans: a certificate without a key gives true
            // != false, a key without a certificate false != true, and both mean an error. Having
            // both or neither passes, and the next branch then decides whether a cloud role with
            // neither may run.
            if (options.dbFile.empty()) error = "serve needs --db FILE";
            else if (options.UsesTls() != !options.tlsKey.empty()) error = "--tls-cert and --tls-key go together";
            else if (options.role == ServerRole::Cloud && !options.UsesTls() && !options.plainHttp)
                error = "the cloud role serves HTTPS: give --tls-cert and --tls-key (or --plain-http)";
            else if (!options.hooksFile.empty() && !options.testHooks) error = "--hooks-file needs --test-hooks";
            else if (auto data = ServedFolderProblem("--data", options.dataDir); !data.empty()) error = data;
            else if (auto local = options.localRoot.empty() ? "" : ServedFolderProblem("--local-root", options.localRoot);
                     !local.empty())
                error = local;
            else if (auto cdn = options.cdnRoot.empty() ? "" : ServedFolderProblem("--cdn-root", options.cdnRoot);
                     !cdn.empty())
                error = cdn;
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
    // Filled in after the folder checks on purpose: a derived folder such as "./local" may be
    // absent without stopping the server, while one named with --local-root may not.
    if (options.localRoot.empty()) options.localRoot = options.dataDir + "/local";
    if (options.cdnRoot.empty()) options.cdnRoot = options.dataDir + "/cdn";
    // Only the cloud role scales pictures, so only it keeps them.
    if (options.command == Command::Serve && options.role == ServerRole::Cloud) {
        namespace fs = std::filesystem;
        // "museum.db" gives "museum.db.picture-cache" in the same folder. A location containing
        // "://" has no folder of its own, so the system's temporary folder is used.
        if (options.pictureCacheDir.empty()) {
            // Beside the database file; a database that is no file keeps them in the temporary folder.
            options.pictureCacheDir = options.dbFile.find("://") == std::string::npos
                                          ? options.dbFile + ".picture-cache"
                                          : (fs::temp_directory_path() / "museum-server.picture-cache").string();
        }
        std::error_code ec;
        // weakly_canonical resolves links and ".." in the part of the path that exists and tidies
        // the rest, so the cache folder need not exist yet and two spellings of one place compare
        // equal. The default location goes through this check as well as a given one.
        const fs::path cache = fs::weakly_canonical(fs::absolute(options.pictureCacheDir, ec), ec);
        for (const std::string& served : {options.localRoot, options.cdnRoot}) {
            const fs::path root = fs::weakly_canonical(fs::absolute(served, ec), ec);
            // Compares whole path components, not characters: the cache is inside when all
            // components of the root match its beginning. With the root /srv/cdn, /srv/cdn/cache
            // is refused and /srv/cdn-cache is accepted. A cache equal to the root is refused too.
            if (std::mismatch(root.begin(), root.end(), cache.begin(), cache.end()).first == root.end()) {
                error = "--picture-cache " + options.pictureCacheDir + " is inside the served folder " + served;
                return std::nullopt;
            }
        }
    }
    return options;
}

}  // namespace museum
