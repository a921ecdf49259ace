// The disk commands, a file for each: info (infocommand.cpp), list
// (listcommand.cpp), extract (extractcommand.cpp) and rebuild
// (rebuildcommand.cpp), added to the command line in that order by
// addDiskCommands (diskcommands.cpp), and what their arguments share.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "listing.h"

namespace ardane {

void addInfoCommand(CLI::App& app);
void addListCommand(CLI::App& app);
void addExtractCommand(CLI::App& app);

// The image's path as UTF-8 text, for what the commands print and keep;
// the host's bytes as they are where they tell no text, which the JSON
// writers then refuse as not UTF-8.
std::string textOfPath(const std::string& path);

// --layout's value: nothing where it is not given.
std::optional<Layout> layoutOption(const std::string& text);

// UsageError for an empty IMAGE.
void refuseEmptyImageName(const std::string& image);

// The IMAGE argument info, list and extract take, and the --layout option
// of list and extract, with their help texts.
void addImageArgument(CLI::App& command, std::string& image);
void addLayoutOption(CLI::App& command, std::string& layout);

}  // namespace ardane
