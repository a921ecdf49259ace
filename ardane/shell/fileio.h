// ardane's inputs and outputs. Every input is read whole before anything is
// written, but a disk image, which is read by offset (InputFile) and never
// written over; every output is written to a new file beside its target, read
// back and compared, and only then renamed over the target, so that on any
// failure every existing file stays as it was.
//
// A target that is a read-only file is refused, as the seven programs
// refuse one, and so is one that reaches a device or a named pipe, or
// one in the system's folder of devices (/dev/stdout sent to a file). A replacement keeps the permission bits and the group of the
// file it replaces, and replaces only the file that the target's name
// reached when the output was begun, or the input read in this run under
// that name, as it was then (`pack FILE` replaces the FILE it packed,
// never a file saved there while it ran, moved there or written in place). The new files and folders of a run that was killed
// are removed by a later run that writes in the same folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/memory.h"
#include "stretches.h"

namespace ardane {

using Bytes = std::vector<std::uint8_t>;

// Bytes in memory that is not zero-filled first, a file read straight into
// it, in the host's memory for large buffers (host/memory.h: huge pages on
// Linux). Moved, never copied.
using ByteBuffer = host::ByteBuffer;

// The largest file the formats' 32-bit sizes can describe.
inline constexpr std::uint64_t kLargestFormatSize = 0xFFFFFFFFu;

// The whole regular file `path` (host::readWholeFile), the file it was kept
// for the outputs of that name. CommandFailure "<path>: <system's text>" when it
// cannot be opened or read, "<path> is larger than <limit> bytes" when it is.
ByteBuffer readInput(const std::string& path, std::uint64_t limit = kLargestFormatSize);

// A regular file read where its bytes are needed, by offset, never held
// whole: for an image of tens of megabytes, of which a command needs every
// byte once or twice (hashed, compared, copied), reading it whole cost more
// memory than the reader's index of it. Read side by side by threads.
class InputFile {
public:
    // The file at `path`, opened for reading, and its size. CommandFailure
    // as readInput gives it when it cannot be opened or is larger than
    // `limit`; an output written later under `path` replaces only this file,
    // as after readInput.
    static InputFile open(const std::string& path, std::uint64_t limit = kLargestFormatSize);

    const std::string& path() const { return name; }
    std::uint64_t size() const { return length; }

    // The `into.size()` bytes at `offset`, which lie inside size().
    // CommandFailure "<path>: <system's text>" when a read fails,
    // "<path>: changed while it was read" when the file has grown shorter.
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const;

    // All size() bytes (host::readWholeFile of the open file), with the
    // failures of read().
    ByteBuffer readWhole() const;

private:
    InputFile(host::File file, std::string name, std::uint64_t length)
        : file(std::move(file)), name(std::move(name)), length(length) {}
    mutable host::File file;  // readAt only, which threads may call side by side
    std::string name;
    std::uint64_t length = 0;
};

// Bytes made a piece at a time: the feed calls `each` with every piece, one
// after another, each valid only during its call.
using EachPiece = std::function<void(std::span<const std::uint8_t>)>;
using ByteFeed = std::function<void(const EachPiece& each)>;

// Whether the regular file `path` holds `bytes` (the stretches one after
// another) and nothing more: read a piece at a time (64 KiB) into one
// buffer and compared, never held whole. CommandFailure as readInput gives
// it when the file cannot be opened or read.
bool fileHolds(const std::string& path, const Stretches& bytes);

// The same for bytes that a feed makes, each piece held against the file's
// next bytes as it comes.
bool fileHoldsFed(const std::string& path, const ByteFeed& bytes);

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

// A new file beside its target, written and closed, that takes the
// target's place on commit() and is removed when dropped uncommitted.
class OutputFile {
public:
    OutputFile(host::PendingOutput pending, std::string target, std::optional<host::FileId> expected,
               std::optional<host::FileVersion> version, std::optional<host::Protection> protection);

    // The new file's path.
    const std::string& path() const { return pending.path(); }

    // The target's protection given to the new file, which is then renamed
    // over the target in one step. CommandFailure, with the target as it
    // was and the new file removed, when the target's name reaches another
    // file than it did (another file has taken the name), the same file
    // saved in place since, or a step fails.
    void commit();

private:
    host::PendingOutput pending;
    std::string target;
    std::optional<host::FileId> expected;  // what the target's name reaches; nothing: no file
    std::optional<host::FileVersion> version;     // that file's, as it was read or found
    std::optional<host::Protection> protection;
};

// The steps of writeOutput apart, for a caller that checks more before the
// commit: `bytes` written and closed in a new file beside `target` ...
OutputFile writeBeside(const std::string& target, const Stretches& bytes);
// ... and read back and held against them.
void checkWritten(const OutputFile& output, const Stretches& bytes);
// The same two for bytes that a feed makes (called once for each), never
// all in memory at once: the feed's pieces are written as they come.
OutputFile writeFedBeside(const std::string& target, const ByteFeed& bytes);
void checkFedWritten(const OutputFile& output, const ByteFeed& bytes);

// The name of a new folder beside `target` for a run to fill:
// "~kit<process>-<16 hex digits of random>" in `target`'s folder, a short
// name of its own, so that any name `target` may have, it can have too.
std::string pendingFolderName(const std::string& target, std::uint64_t random);

// Removes from the folder that holds `target` what runs that have ended
// left there of the kit's own naming (new files "~kit<process>-<n>-<random>.tmp",
// new folders "~kit<process>-<random>" with what they hold) and says
// so in one line on standard error. Nothing else is ever removed, and
// nothing of a process that still runs.
void removeLeftovers(const std::string& target);

// `name` in `folder` ("." or empty: the name as it is), with the host's
// separator between them where the folder does not end in one.
std::string joinPath(const std::string& folder, const std::string& name);

// The folder part of `path`, its separator kept: "a/b/" of "a/b/out", ""
// of "out".
std::string folderPartOf(const std::string& path);

// "<what>: <the system's text for the last error>".
std::string systemFailure(const std::string& what);

}  // namespace ardane
