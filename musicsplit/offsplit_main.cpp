#include "offsplit.h"

int main(int argc, char** argv) { return offsplit::runOffsplit(argc, argv); }
