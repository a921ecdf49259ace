// offsplit's files, by name, on the host's files. Every failure is raised
// as a SplitFailure with the message the program shows for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"
#include "splitfailure.h"

namespace offsplit {

// Size of the file by name (directory lookup). Failure: "<name>: <error>".
std::uint64_t fileSizeByName(const std::string& name);

// Opens an existing file for reading (others may read it too), reads all
// of it and closes it; a read that ends before the file's size counts as a
// failure. A named pipe or a device holds no bytes of its own: it reads as
// an empty file. Failure: "<name>: <error>".
std::vector<std::uint8_t> readWholeFile(const std::string& name);

// A segment file, created (or truncated) for writing by name, and shared
// with nobody while it is written; closed when the object goes, also when a
// failure leaves it unwritten.
class SegmentFile {
public:
    // Failure: "Cannot open or create file '<name>'".
    explicit SegmentFile(const std::string& name);

    // Writes all bytes, repeating partial writes; a write that makes no
    // progress fails with "unable to write to stream".
    void writeAll(const std::uint8_t* data, std::size_t size);

private:
    host::File file;
};

// The failure of a file operation on `name`: "<name>: <system error text>".
SplitFailure fileFailure(const std::string& name, int code);

}  // namespace offsplit
