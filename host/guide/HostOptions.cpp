/*
 * Turns the program's arguments into a HostOptions by describing the options to a CLI11 app whose
 * bindings write straight into the struct. Parsing and the help text share one description, so
 * what is accepted and what is documented stay in step. Checks on a single value sit with the
 * option itself; rules that join two options, and the default that depends on another option, wait
 * until the whole line has been read. Failures are handed back as text and nothing is printed
 * here.
 */
#include "host/guide/HostOptions.h"

#include <cstdio>

#include "engine/render/ScreenRenderer.h"
#include "host/common/CommandLine.h"

namespace guidehost {

namespace {

// The host's command line, read into `options`.
void DescribeOptions(CLI::App& app, HostOptions& options) {
    hostcommon::PrepareCommandLine(app);
    app.description(
        "Runs the museum guide headless: builds the start scene, runs frames and prints the app's log.\n"
        "The AR content download shows a progress bar: redrawn in place on a terminal, otherwise a line\n"
        "at 0 %, 25 %, 50 %, 75 % and at the end.\n");
    app.footer(
        "guide scan [--inverted] [--fov DEGREES --code-width METRES] IMAGE...\n"
        "  finds the QR codes of photos; guide scan --help lists its options.\n"
        "guide detect --target NAME=PICTURE[:WIDTH_M]... [--fov DEGREES] IMAGE...\n"
        "  finds image targets in photos; guide detect --help lists its options.");
    // A name column of 23 characters: CLI11 puts the description of a longer name on the next
    // line. The descriptions carry their own line breaks, so a change of this width also changes
    // how wide the help becomes.
    app.get_formatter()->column_width(23);

    // CLI11 keeps a reference to the bound field and writes to it during the parse. A field whose
    // option is absent keeps its initial value from HostOptions, so the defaults named in these
    // texts have to be kept equal to the ones there by hand.
    app.add_option("--data-dir", options.dataDir,
                   "where preferences, caches and everything else the app keeps go\n(default: guide-data)")
        ->type_name("DIR");
    app.add_option("--cache-dir", options.cacheDir, "the temporary cache folder (default: DIR/cache of --data-dir)")
        ->type_name("DIR");
    hostcommon::AddNumberOption(app, "--run-for", options.runForSeconds,
                                {.low = 0, .needs = "needs a number of seconds", .echoText = true},
                                "stop after this much virtual time (default: run until the app quits)")
        ->type_name("SECONDS");
    app.add_flag("--real-time", options.realTime,
                 "pace a visit's frames to the wall clock instead of running them as fast\n"
                 "as they go (a run without a visit is always paced)");
    // The range is open at the bottom and closed at the top: 0.5 and 1 are accepted, 0 and 1.5 are
    // refused. A frame of length 0 would leave virtual time standing still.
    hostcommon::AddNumberOption(app, "--step", options.stepSeconds,
                                {.low = 0,
                                 .high = 1,
                                 .lowOpen = true,
                                 .needs = "needs a number of seconds above 0 and at most 1",
                                 .echoText = true},
                                "the length of one frame (default: 0.016667, 60 frames a second)")
        ->type_name("SECONDS");
    // Bound to a std::optional, which stays without a value unless the option is given. That keeps
    // "not given" apart from an empty link; the plain string fields cannot tell the two apart.
    app.add_option("--launch-url", options.launchUrl, "the link the app is opened with")->type_name("URL");
    // With trigger_on_parse the callback runs as soon as CLI11 meets the option instead of after
    // the whole line. The name is compared exactly, so "android" is refused, and options.platform
    // changes only once the name has passed.
    app.add_option_function<std::string>(
           "--platform",
           [&options](const std::string& name) {
               if (name != "StandaloneWindows64" && name != "Android" && name != "iOS")
                   throw CLI::ValidationError("--platform must be StandaloneWindows64, Android or iOS, not \"" +
                                              name + "\"");
               options.platform = name;
           },
           "the content platform folder: StandaloneWindows64 (default), Android, iOS")
        ->type_name("NAME")
        ->trigger_on_parse();
    app.add_option("--log-file", options.logFile,
                   "write the whole app log to FILE; the terminal then shows one line per\n"
                   "stage of the start-up and the intro (splash, configuration, local\n"
                   "server, catalog, database, localization, intro, language, mode,\n"
                   "permissions, AR content, hand-over), each with its virtual time, and\n"
                   "every warning and error")
        ->type_name("FILE");
    app.add_option("--visit", options.visitFile,
                   "play the visit scenario in FILE (see demo/visits/README.md); the exit\n"
                   "status is 1 when the visit does not reach its end")
        ->type_name("FILE");
    app.add_option("--demo-dir", options.demoDir, "the demo museum the visit's servers serve (default: demo)")
        ->type_name("DIR");
    // The field stays empty when the option is absent. Nothing in the parse fills in the build's
    // own folder, so whoever reads the field has to treat empty as the default; the same goes for
    // --server-bin.
    app.add_option("--content-dir", options.contentDir,
                   "the packed content the visit's servers serve: DIR/local/<platform>/\n"
                   "(default: the demo content packed by this build)")
        ->type_name("DIR");
    app.add_option("--server-bin", options.serverBinary, "the museum-server program (default: the one of this build)")
        ->type_name("FILE");
    app.add_option("--server-key-file", options.serverKeyFile,
                   "the Api-Key the visit's servers ask for (default: none)")
        ->type_name("F");
    app.add_option("--remote-config", options.remoteConfigUrl,
                   "run against servers a museum operator started, not the demo's: the\n"
                   "remote configuration from URL (a cloud role's /remote-config), which\n"
                   "names the local server, the database and the key; the content-delivery\n"
                   "host (<projectId>.cdn.test, port 443) is reached at URL's host and port")
        ->type_name("URL");
    app.add_option("--ca-file", options.caFile,
                   "with --remote-config, trust the certificates this PEM file holds\n"
                   "(default: the system's trust store)")
        ->type_name("FILE");
    app.add_option("--frames", options.framesDir,
                   "write the AR camera's frames to DIR as PNG, with the outlines of the\n"
                   "pictures the tracker found drawn on them")
        ->type_name("DIR");
    // The lower bound of 1 keeps a frame interval of zero out of the options.
    hostcommon::AddNumberOption(app, "--frames-every", options.framesEvery,
                                {.low = 1, .high = 100000, .needs = "needs a whole number from 1 to 100000"},
                                "with --frames, write every Nth AR frame (default: 10)")
        ->type_name("N");
    app.add_option("--audio-out", options.audioOut,
                   "write what the app plays to FILE as WAV (16-bit PCM, 48 kHz stereo):\n"
                   "every source mixed at the master volume, silence where nothing plays,\n"
                   "as long as the run's virtual time; the file appears when the run ends")
        ->type_name("FILE");
    app.add_option("--screens", options.screensDir,
                   "write the screen as a phone shows it to DIR as PNG whenever a page has\n"
                   "come into view and at each snapshot step of the visit, named by virtual\n"
                   "time and page (\"0012.85-Document.png\")")
        ->type_name("DIR");
    app.add_option_function<std::string>(
           "--screen-size",
           [&options](const std::string& text) {
               int w = 0, h = 0;
               char x = 0, rest = 0;
               // Exactly three conversions must succeed. "1080x2340" gives 3; "1080" gives 1;
               // "1080x2340p" gives 4, because the extra %c catches what follows the height;
               // "1080*2340" gives 3 but fails the test for 'x'.
               if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x')
                   throw CLI::ValidationError("--screen-size needs WIDTHxHEIGHT in pixels, not \"" +
                                              text.substr(0, 64) + "\"");
               // An empty string from CheckSize means the size is acceptable. The check comes
               // before either field is written, so width and height change together or not at
               // all.
               if (auto error = eng::ScreenRenderer::CheckSize(w, h); !error.empty())
                   throw CLI::ValidationError("--screen-size: " + error);
               options.screenWidth = w;
               options.screenHeight = h;
           },
           "the phone's screen in pixels, which the UI is laid out for (default:\n1080x2340)")
        ->type_name("WxH")
        ->trigger_on_parse();
    app.add_flag("--quiet", options.quiet, "print only warnings and errors to the terminal, no progress bar");
    // A flag of its own rather than one that ends the parse: the rest of the line is still
    // checked, and a wrong argument wins over the help.
    app.add_flag("-h,--help", options.help, "show this text");
}

}  // namespace

std::string HostUsage() {
    // The options here only give the bindings something to refer to; no arguments are parsed. They
    // are declared before the app so that they outlive it.
    HostOptions options;
    CLI::App app("", "guide");
    DescribeOptions(app, options);
    return app.help();
}

// Works in two stages: CLI11 reads the line and fills the options, then the rules between options
// are checked. `error` is written only on the paths that return nothing, so a caller should look
// at the result first.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args, std::string& error) {
    HostOptions options;
    CLI::App app("", "guide");
    DescribeOptions(app, options);
    const auto parsed = hostcommon::ParseCommandLine(app, args);
    // Only an error stops here. A request for help comes back as ordinary options with `help` set,
    // and the caller has to act on it.
    if (parsed.status == hostcommon::ParsedCommandLine::Status::Error) {
        error = parsed.error.Text();
        if (parsed.error.kind == hostcommon::CommandLineError::Kind::Unexpected) error += " (see --help)";
        return std::nullopt;
    }
    // An empty --ca-file counts as not given, so it passes without --remote-config.
    if (!options.caFile.empty() && !options.remoteConfigUrl) {
        error = "--ca-file goes with --remote-config";
        return std::nullopt;
    }
    if (options.remoteConfigUrl && !options.remoteConfigUrl->starts_with("https://") &&
        !options.remoteConfigUrl->starts_with("http://")) {
        error = "--remote-config needs an http:// or https:// URL, not \"" + options.remoteConfigUrl->substr(0, 200) + "\"";
        return std::nullopt;
    }
    // Derived after the parse, when dataDir has its final value, so the order of the two options
    // does not matter. "--data-dir /tmp/g" alone gives "/tmp/g/cache", no options give
    // "guide-data/cache", and an explicit --cache-dir is kept.
    if (options.cacheDir.empty()) options.cacheDir = options.dataDir + "/cache";
    return options;
}

}  // namespace guidehost
