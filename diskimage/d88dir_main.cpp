#include "d88dir.h"

int main(int argc, char** argv) { return runD88Dir(argc, argv); }
