// The disk commands' group: info, list, extract and rebuild, each in a
// file named after it, and what their arguments share.
#include "disk/diskcommands.h"

#include "commands.h"
#include "failure.h"
#include "host/textconv.h"

namespace ardane {

std::string textOfPath(const std::string& path) {
    const std::optional<std::string> text = host::utf8FromNative(path);
    return text ? *text : path;
}

std::optional<Layout> layoutOption(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text == "program" ? Layout::Program : Layout::Data;
}

void refuseEmptyImageName(const std::string& image) {
    if (image.empty()) throw UsageError("IMAGE is empty; give the image's name");
}

void addImageArgument(CLI::App& command, std::string& image) {
    command.add_option("IMAGE", image, "a D88 image or a raw sector dump")->required();
}

void addLayoutOption(CLI::App& command, std::string& layout) {
    command.add_option("--layout", layout, "data or program (default: recognised from IMAGE)")
        ->check(CLI::IsMember({"data", "program"}));
}

void addDiskCommands(CLI::App& app) {
    addInfoCommand(app);
    addListCommand(app);
    addExtractCommand(app);
    addRebuildCommand(app);
}

}  // namespace ardane
