/*
 * Hands the command line to run and returns its result as the exit code.
 */
#include "cli.h"

int main(int argc, char** argv) { return ardane::run(argc, argv); }
