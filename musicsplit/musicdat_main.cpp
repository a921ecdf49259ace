#include "musicdat.h"

int main() { return musicsplit::runMusicDat(); }
