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

// The whole file `name` (host::readWholeFile, others may read it too); a
// read that ends before the file's size counts as a failure. A named pipe
// or a device holds no bytes of its own: it reads as an empty file.
// Failure: "<name>: <error>".
host::ByteBuffer archiveContents(const std::string& name);

// The files a run reads: those its arguments name when it starts, by
// identity, so that every other name of one of them (a link, a hard link,
// another path) is known too. No segment file takes the place of one of
// them, whether it was read already or is still to be read.
class RunInputs {
public:
    RunInputs() = default;
    explicit RunInputs(const std::vector<std::string>& names);

    // Whether `name` names one of the run's inputs now (links followed).
    bool holds(const std::string& name) const;

private:
    std::vector<host::FileId> ids;
};

// A segment file, a new file put in the place of its name (a link or an
// old file there is replaced, never written through), shared with nobody
// while it is written; closed when the object goes, also when a failure
// leaves it unwritten.
class SegmentFile {
public:
    // Failure: "Cannot open or create file '<name>'", also when `name` names
    // one of `inputs`.
    SegmentFile(const std::string& name, const RunInputs& inputs);

    // Writes all bytes, repeating partial writes; a write that makes no
    // progress fails with "unable to write to stream".
    void writeAll(const std::uint8_t* data, std::size_t size);

    // Closes the file; a close that fails (the system could not keep the
    // bytes) fails with "unable to write to stream" too.
    void close();

private:
    host::File file;
};

// The failure of a file operation on `name`: "<name>: <system error text>".
SplitFailure fileFailure(const std::string& name, int code);

}  // namespace offsplit
