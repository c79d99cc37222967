// content-pack: a content folder into a catalog and bundles for one platform folder.
//
//   content-pack --source demo/content-src --out build/demo-content/local --platform Android

#include <iostream>
#include <string>
#include <vector>

#include "host/content-pack/ContentPacker.h"

namespace {

const char* kUsage =
    "usage: content-pack --source DIR --out DIR [--platform NAME] [--catalog FILE] [--load-path ROOT]\n"
    "  --source DIR     the content folder, with content.json\n"
    "  --out DIR        the platform folder is made under it\n"
    "  --platform NAME  StandaloneWindows64 (default), Android, iOS or Debug\n"
    "  --catalog FILE   the catalog's file name (default: content.json's, else catalog_muzeum.json)\n"
    "  --load-path ROOT the bundles' load path (default: content.json's, else\n"
    "                   {FlexibleContentDelivery.FlexiblePath})\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    contentpack::PackOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "content-pack: " << arg << " needs a value\n" << kUsage;
            return 2;
        }
        const std::string& value = args[++i];
        if (arg == "--source") options.source = value;
        else if (arg == "--out") options.out = value;
        else if (arg == "--platform") options.platform = value;
        else if (arg == "--catalog") options.catalogName = value;
        else if (arg == "--load-path") options.loadPath = value;
        else {
            std::cerr << "content-pack: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (options.source.empty() || options.out.empty()) {
        std::cerr << "content-pack: --source and --out are needed\n" << kUsage;
        return 2;
    }
    std::string error;
    auto result = contentpack::ContentPacker::Pack(options, error);
    if (!result) {
        std::cerr << "content-pack: " << error << "\n";
        return 1;
    }
    for (const auto& bundle : result->bundles) {
        std::cout << bundle.name << ": " << bundle.entries << " entries, " << bundle.size << " bytes, sha256 "
                  << bundle.sha256 << "\n";
    }
    std::cout << result->catalog.string() << ": " << result->assets << " assets\n";
    return 0;
}
