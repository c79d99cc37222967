// content-pack: a content folder in, a catalog and its bundles out.

#include <iostream>
#include <string>
#include <vector>

#include "host/content-pack/ContentPack.h"

namespace {

const char* const kUsage = R"(usage: content-pack --content DIR --out DIR [options]

Packs every sub-folder of the content folder into a bundle and writes the catalog of the assets
listed in DIR/content.json.

  --content DIR        the content folder (sub-folders and content.json)
  --out DIR            where the catalog and the bundles go
  --platform NAME      write them under DIR/NAME (StandaloneWindows64, Android, iOS, Debug)
  --catalog-name NAME  the catalog's file name (default catalog_muzeum.json)
  --load-path TEXT     the bundles' load path (default {FlexibleContentDelivery.FlexiblePath})
  -h, --help           this text
)";

}  // namespace

int main(int argc, char** argv) {
    content_pack::PackOptions options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                std::cerr << "content-pack: " << arg << " needs a value\n" << kUsage;
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        }
        std::string* target = arg == "--content"        ? &text
                              : arg == "--out"          ? &text
                              : arg == "--platform"     ? &options.platform
                              : arg == "--catalog-name" ? &options.catalogName
                              : arg == "--load-path"    ? &options.loadPath
                                                        : nullptr;
        if (!target) {
            std::cerr << "content-pack: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
        if (!value(*target)) return 2;
        if (arg == "--content") options.contentDir = text;
        if (arg == "--out") options.outDir = text;
    }
    if (options.contentDir.empty() || options.outDir.empty()) {
        std::cerr << "content-pack: --content and --out are needed\n" << kUsage;
        return 2;
    }
    if (options.catalogName.empty() || options.catalogName.find('/') != std::string::npos ||
        options.platform.find('/') != std::string::npos || options.platform.find("..") != std::string::npos) {
        std::cerr << "content-pack: --catalog-name and --platform are plain names\n";
        return 2;
    }
    std::string error;
    auto result = content_pack::ContentPack::Pack(options, error);
    if (!result) {
        std::cerr << "content-pack: " << error << "\n";
        return 1;
    }
    std::cout << "content-pack: " << result->bundles.size() << " bundles, " << result->assets << " assets in "
              << result->folder.string() << " (catalog " << result->catalogFile.filename().string() << ")\n";
    return 0;
}
