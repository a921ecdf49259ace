/*
 * Returns run()'s result as the exit code: -1 when MUSIC.DAT cannot be read whole or its size fits
 * no table, otherwise 0.
 */
#include "musicdat.h"

int main() { return musicdat::run(); }
