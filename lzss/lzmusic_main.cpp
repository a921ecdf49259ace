/*
 * Hands the command line to lzmusic::run and returns its exit code.
 */
#include "lzmusic.h"

int main(int argc, char** argv) { return lzmusic::run(argc, argv); }
