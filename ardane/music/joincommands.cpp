// join-offsets, join-music and join-mdt: music archives built from their
// pieces (music/joincommands.h tells where each is).
#include "music/joincommands.h"

#include "commands.h"

namespace ardane {

void addJoinCommands(CLI::App& app) {
    music::addJoinOffsetsCommand(app);
    music::addJoinTableCommands(app);
}

}  // namespace ardane
