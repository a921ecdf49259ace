#include "lzmusic.h"

int main(int argc, char** argv) { return runLzmusic(argc, argv); }
