#include "mdtsplit.h"

int main() { return musicsplit::runMdtSplit(); }
