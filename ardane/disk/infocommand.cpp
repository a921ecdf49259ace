// info: IMAGE's structure, its disks, a map of their tracks and the
// anomalies found, as text or JSON.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "disk/diskcommands.h"
#include "disk/hostnames.h"
#include "disk/imagefile.h"
#include "failure.h"
#include "imageinfo.h"

namespace ardane {

namespace {

struct InfoOptions {
    std::string image;
    bool json = false;
    bool sectors = false;
};

void info(const InfoOptions& options) {
    refuseEmptyImageName(options.image);
    std::unique_ptr<ImageReader> reader = openImageFile(options.image);
    ImageInfo structure = reader->structure(textOfPath(options.image));
    const std::vector<Anomaly> anomalies = findAnomalies(structure);
    if (options.json) {
        Expected<std::string> text = renderInfoJson(structure, anomalies);
        if (!text) throw CommandFailure(text.error());
        std::fputs(text.value().c_str(), stdout);
    } else {
        structure.path = options.image;
        std::fputs(renderInfoText(structure, anomalies, options.sectors).c_str(), stdout);
    }
}

}  // namespace

void addInfoCommand(CLI::App& app) {
    auto infoOptions = std::make_shared<InfoOptions>();
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Show IMAGE's structure: disks, a map of their tracks and the anomalies found");
    addImageArgument(*infoCommand, infoOptions->image);
    infoCommand->add_flag("--json", infoOptions->json, "as JSON, with every field of every sector header");
    infoCommand->add_flag("--sectors", infoOptions->sectors, "with each track's sector headers");
    infoCommand->callback([infoOptions] { info(*infoOptions); });
}

}  // namespace ardane
