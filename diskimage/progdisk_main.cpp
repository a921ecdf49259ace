#include "exepath.h"
#include "progdisk.h"

int main(int argc, char** argv) { return progdisk::runProgDisk(executablePath(), argc, argv); }
