// content-pack: a content folder into a catalog and bundles for one platform folder.
//
//   content-pack --source demo/content-src --out build/demo-content/local --platform Android

#include <iostream>
#include <string>
#include <vector>

#include "host/common/CommandLine.h"
#include "host/content-pack/ContentPacker.h"

namespace {

// The command line, read into `options`.
void DescribeOptions(CLI::App& app, contentpack::PackOptions& options) {
    // The options are bound by reference: parsing writes straight into `options`, which must
    // outlive `app`'s parsing, and a member whose option is not given keeps its default from
    // PackOptions.
    hostcommon::PrepareCommandLine(app);
    app.description("Packs a content folder into a catalog and bundles for one platform folder.\n");
    app.get_formatter()->column_width(20);
    hostcommon::AddHelpFlag(app);
    app.add_option("--source", options.source, "the content folder, with content.json (needed)")->type_name("DIR");
    app.add_option("--extra", options.extra,
                   "a folder of generated files packed as if they lay in --source; its\n"
                   "content.json may list more assets")
        ->type_name("DIR");
    app.add_option("--out", options.out, "the platform folder is made under it (needed)")->type_name("DIR");
    app.add_option("--platform", options.platform, "StandaloneWindows64 (default), Android, iOS or Debug")
        ->type_name("NAME");
    app.add_option("--catalog", options.catalogName,
                   "the catalog's file name (default: content.json's, else catalog_muzeum.json)")
        ->type_name("FILE");
    app.add_option("--load-path", options.loadPath,
                   "the bundles' load path (default: content.json's, else\n"
                   "{FlexibleContentDelivery.FlexiblePath})")
        ->type_name("ROOT");
}

// Reads `args` into the options `app` was described with; with an error, `error` says what.
hostcommon::ParsedCommandLine::Status Parse(CLI::App& app, const std::vector<std::string>& args,
                                            const contentpack::PackOptions& options, std::string& error) {
    using Status = hostcommon::ParsedCommandLine::Status;
    // The values arrive through the references DescribeOptions bound, so `options` must be the
    // object given there; here it is only read, to see what is still empty.
    const auto parsed = hostcommon::ParseCommandLine(app, args);
    if (parsed.status == Status::Error) {
        // An unexpected argument gets this tool's own wording; other errors keep the parser's
        // text.
        error = parsed.error.kind == hostcommon::CommandLineError::Kind::Unexpected
                    ? "unknown option " + parsed.error.argument
                    : parsed.error.Text();
    } else if (parsed.status == Status::Parsed && (options.source.empty() || options.out.empty())) {
        // Checked only after a normal parse, so asking for help works without the two folders.
        error = "--source and --out are needed";
    }
    // Any text in `error` turns the status into Error, also when the parser itself was content.
    // The caller must therefore pass an empty string.
    return error.empty() ? parsed.status : Status::Error;
}

}  // namespace

// Returns 0 after packing or the help, 2 for a wrong command line and 1 when the content cannot be
// packed, so a build script can tell a bad call from bad content.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    contentpack::PackOptions options;
    CLI::App app("", "content-pack");
    DescribeOptions(app, options);
    std::string problem;
    // Help and Error end the program inside the switch; only Parsed goes on to the packing.
    switch (Parse(app, args, options, problem)) {
        case hostcommon::ParsedCommandLine::Status::Help:
            std::cout << app.help();
            return 0;
        case hostcommon::ParsedCommandLine::Status::Error:
            // The help follows the problem on the error stream, while help that was asked for goes
            // to standard output.
            std::cerr << "content-pack: " << problem << "\n" << app.help();
            return 2;
        case hostcommon::ParsedCommandLine::Status::Parsed:
            break;
    }
    std::string error;
    auto result = contentpack::ContentPacker::Pack(options, error);
    if (!result) {
        std::cerr << "content-pack: " << error << "\n";
        return 1;
    }
    // The summary is printed only after Pack has succeeded as a whole, so a bundle line never
    // stands for a run that failed later.
    for (const auto& bundle : result->bundles) {
        std::cout << bundle.name << ": " << bundle.entries << " entries, " << bundle.size << " bytes, sha256 "
                  << bundle.sha256 << "\n";
    }
    std::cout << result->catalog.string() << ": " << result->assets << " assets\n";
    return 0;
}
