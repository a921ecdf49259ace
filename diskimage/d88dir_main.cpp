/*
 * Hands the command line to d88dir::run, whose result becomes the exit status.
 */
#include "d88dir.h"

int main(int argc, char** argv) { return d88dir::run(argc, argv); }
