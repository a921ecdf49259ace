// The subcommands, one group per file, each adding itself to the program's
// command line. A command's work runs in its callback and ends by returning
// or by throwing Failure or UsageError.
#pragma once

#include <CLI/CLI.hpp>

namespace ardane {

// pack, unpack, check, pack-music: packed files and music archives.
void addPackCommands(CLI::App& app);
// join-offsets, join-music, join-mdt: archives built from their pieces.
void addJoinCommands(CLI::App& app);
// info, list, extract, rebuild: disk images.
void addDiskCommands(CLI::App& app);
// patch make, apply and info: a translation's changes to the game's files.
void addPatchCommands(CLI::App& app);
// rebuild, added by addDiskCommands after extract.
void addRebuildCommand(CLI::App& app);

}  // namespace ardane
