/*
 * Returns run()'s result as the exit code: -1 when no archive could be read, otherwise 0, even
 * after a segment file failed.
 */
#include "mdtsplit.h"

int main() { return mdtsplit::run(); }
