/*
 * Hands the command line to offsplit::run, whose result becomes the exit code.
 */
#include "offsplit.h"

int main(int argc, char** argv) { return offsplit::run(argc, argv); }
