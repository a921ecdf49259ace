/*
 * Hands the command line to lzfile::run and returns its exit code.
 */
#include "lzfile.h"

int main(int argc, char** argv) { return lzfile::run(argc, argv); }
