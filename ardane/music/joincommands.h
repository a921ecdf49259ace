// The music archives' commands, each the other direction of one
// splitter: join-offsets (joinoffsets.cpp, offsplit's) and join-music and
// join-mdt (jointable.cpp, musicdat's and mdtsplit's), which share all but
// their archive's kind; addJoinCommands (joincommands.cpp) adds them.
#pragma once

#include <CLI/CLI.hpp>

namespace ardane::music {

// Each command's options and callback, beside its work.
void addJoinOffsetsCommand(CLI::App& app);
// join-music and join-mdt.
void addJoinTableCommands(CLI::App& app);

}  // namespace ardane::music
