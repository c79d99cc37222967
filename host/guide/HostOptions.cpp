#include "host/guide/HostOptions.h"

#include <cmath>
#include <cstdlib>

namespace guidehost {

namespace {
bool ParseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) return false;
    out = value;
    return true;
}
}  // namespace

std::string HostUsage() {
    return R"(usage: guide [options]
       guide scan [--inverted] [--fov DEGREES --code-width METRES] IMAGE...

Runs the museum guide headless: builds the start scene, runs frames and prints the app's log.
The AR content download shows a progress bar: redrawn in place on a terminal, otherwise a line
at 0 %, 25 %, 50 %, 75 % and at the end.

options:
  --data-dir DIR       where preferences, caches and everything else the app keeps go
                       (default: guide-data)
  --cache-dir DIR      the temporary cache folder (default: DIR/cache of --data-dir)
  --run-for SECONDS    stop after this much virtual time (default: run until the app quits)
  --real-time          pace frames to the wall clock instead of running them as fast as they go
  --step SECONDS       the length of one frame (default: 0.016667, 60 frames a second)
  --launch-url URL     the link the app is opened with
  --platform NAME      the content platform folder: StandaloneWindows64 (default), Android, iOS
  --log-file FILE      write the whole app log to FILE; the terminal then shows one line per
                       stage of the start-up and the intro (splash, configuration, local
                       server, catalog, database, localization, intro, language, mode,
                       permissions, AR content, hand-over), each with its virtual time, and
                       every warning and error
  --visit FILE         play the visit scenario in FILE (see demo/visits/README.md); the exit
                       status is 1 when the visit does not reach its end
  --demo-dir DIR       the demo museum the visit's servers serve (default: demo)
  --content-dir DIR    the packed content the visit's servers serve: DIR/local/<platform>/
                       (default: the demo content packed by this build)
  --server-bin FILE    the museum-server program (default: the one of this build)
  --server-key-file F  the Api-Key the visit's servers ask for (default: none)
  --quiet              print only warnings and errors to the terminal, no progress bar
  --help               show this text
)";
}

std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args, std::string& error) {
    HostOptions options;
    auto value = [&](size_t& i, const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--data-dir") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            options.dataDir = *v;
        } else if (arg == "--cache-dir") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            options.cacheDir = *v;
        } else if (arg == "--run-for") {
            auto v = value(i, arg);
            double seconds = 0;
            if (!v) return std::nullopt;
            if (!ParseSeconds(*v, seconds)) {
                error = "--run-for needs a number of seconds, not \"" + *v + "\"";
                return std::nullopt;
            }
            options.runForSeconds = seconds;
        } else if (arg == "--step") {
            auto v = value(i, arg);
            double seconds = 0;
            if (!v) return std::nullopt;
            if (!ParseSeconds(*v, seconds) || seconds <= 0 || seconds > 1) {
                error = "--step needs a number of seconds above 0 and at most 1, not \"" + *v + "\"";
                return std::nullopt;
            }
            options.stepSeconds = seconds;
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--launch-url") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            options.launchUrl = *v;
        } else if (arg == "--platform") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            if (*v != "StandaloneWindows64" && *v != "Android" && *v != "iOS") {
                error = "--platform must be StandaloneWindows64, Android or iOS, not \"" + *v + "\"";
                return std::nullopt;
            }
            options.platform = *v;
        } else if (arg == "--log-file") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            options.logFile = *v;
        } else if (arg == "--visit") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            options.visitFile = *v;
        } else if (arg == "--demo-dir" || arg == "--content-dir" || arg == "--server-bin" || arg == "--server-key-file") {
            auto v = value(i, arg);
            if (!v) return std::nullopt;
            std::string& target = arg == "--demo-dir"      ? options.demoDir
                                  : arg == "--content-dir" ? options.contentDir
                                  : arg == "--server-bin"  ? options.serverBinary
                                                           : options.serverKeyFile;
            target = *v;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            error = "unknown option \"" + arg + "\" (see --help)";
            return std::nullopt;
        }
    }
    if (options.cacheDir.empty()) options.cacheDir = options.dataDir + "/cache";
    return options;
}

}  // namespace guidehost
