#include "lzfile.h"

int main(int argc, char** argv) { return runLzfile(argc, argv); }
