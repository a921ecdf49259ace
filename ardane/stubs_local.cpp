#include "commands.h"
namespace ardane { void addPackCommands(CLI::App&) {} void addDiskCommands(CLI::App&) {} }
