// The file operations over files held in memory, for unit tests of the disk
// image sources: every call is counted, a file can shrink while it is open,
// and seeks can be made to fail.
#pragma once

#include <map>
#include <string>

#include "files.h"

namespace memfs {

struct Counts {
    int opens = 0;
    int closes = 0;
    int seeks = 0;
    int reads = 0;
};

// Forgets every file, handle, count and failure.
void reset();
void put(const std::string& path, fixtures::Bytes bytes);
// The stored bytes, to change while a handle is open.
fixtures::Bytes& contents(const std::string& path);
Counts& counts();
int openHandles();
void failSeeks(bool fail);

}  // namespace memfs
