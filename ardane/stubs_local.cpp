#include "commands.h"
namespace ardane { void addPackCommands(CLI::App&) {} }
