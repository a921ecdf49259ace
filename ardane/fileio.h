// ardane's inputs and outputs. Every input is read whole before anything is
// written; every output is written to a new file beside its target, read
// back and compared, and only then renamed over the target, so that on any
// failure every existing file stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/memory.h"
#include "stretches.h"

namespace ardane {

using Bytes = std::vector<std::uint8_t>;

// Bytes in memory that is not zero-filled first, a file read straight into
// it, and in the host's memory for large buffers (host/memory.h: huge pages
// on Linux): the page faults of fresh memory, not the copy, are most of
// the time of reading 48 MB from the page cache. Moved, never copied.
class ByteBuffer {
public:
    ByteBuffer() = default;
    // `size` bytes of no particular value, each to be written before it is
    // read; std::bad_alloc when there is no memory.
    explicit ByteBuffer(std::size_t size) : bytes(host::allocateBytes(size)), length(size) {
        if (!bytes) throw std::bad_alloc();
    }
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    std::uint8_t* data() { return bytes.get(); }
    const std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + length; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + length; }
    std::uint8_t& operator[](std::size_t at) { return bytes[at]; }
    std::uint8_t operator[](std::size_t at) const { return bytes[at]; }

private:
    host::ByteMemory bytes;
    std::size_t length = 0;
};

// The largest file the formats' 32-bit sizes can describe.
inline constexpr std::uint64_t kLargestFormatSize = 0xFFFFFFFFu;

// The whole regular file `path`. CommandFailure "<path>: <system's text>" when it
// cannot be opened or read, "<path> is larger than <limit> bytes" when it is.
ByteBuffer readInput(const std::string& path, std::uint64_t limit = kLargestFormatSize);

// Whether the regular file `path` holds `bytes` (the stretches one after
// another) and nothing more: read a piece at a time (64 KiB) into one
// buffer and compared, never held whole. CommandFailure as readInput gives
// it when the file cannot be opened or read.
bool fileHolds(const std::string& path, const Stretches& bytes);

// The size of the regular file `path`, or CommandFailure as readInput gives it.
std::uint64_t inputSize(const std::string& path);

// Whether `path` names an existing file or folder (a link too).
bool nameExists(const std::string& path);

// All of `bytes` (the stretches one after another) into `file`, a
// mebibyte at a time, short stretches gathered into one buffer first:
// Linux takes 48 MB four times as fast in pieces of a mebibyte as in one
// write, and thousands of sector-sized writes would each be a system call.
// False when a write fails.
bool writeStretches(host::File& file, const Stretches& bytes);

// Puts `bytes` in the place of `target`: written to a new file beside it,
// read back and compared, then renamed over it in one step. CommandFailure, with
// `target` as it was and the new file removed, when any step fails.
void writeOutput(const std::string& target, std::span<const std::uint8_t> bytes);
// The same for bytes given as stretches, one after another.
void writeOutput(const std::string& target, const Stretches& bytes);

// The steps of writeOutput apart, for a caller that checks more before the
// commit: `bytes` written and closed in a new file beside `target`, which
// is removed when the result is dropped uncommitted ...
host::PendingOutput writeBeside(const std::string& target, const Stretches& bytes);
// ... and read back and held against them.
void checkWritten(const host::PendingOutput& pending, const Stretches& bytes);

// `name` in `folder` ("." or empty: the name as it is), with the host's
// separator between them where the folder does not end in one.
std::string joinPath(const std::string& folder, const std::string& name);

// "<what>: <the system's text for the last error>".
std::string systemFailure(const std::string& what);

}  // namespace ardane
