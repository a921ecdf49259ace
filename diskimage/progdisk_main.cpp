/*
 * Passes the executable's own path and the arguments to progdisk::run, whose result is the exit
 * code.
 */
#include "host/exepath.h"
#include "progdisk.h"

int main(int argc, char** argv) { return progdisk::run(host::executablePath(), argc, argv); }
