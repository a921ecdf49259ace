// The directory extractor: lists and writes every file of every disk of a
// D88 image of the game's data disks into the current folder.
#pragma once

// The whole program after the command line was checked; returns the exit code.
int runD88Dir(int argc, char** argv);
