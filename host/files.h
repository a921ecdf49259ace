// Files of the host, one type for every program: host::File owns one open
// file (a descriptor on POSIX, a HANDLE on Windows), can be moved but not
// copied, and closes it when it goes. Inputs are regular files only; the
// ways of creating a file differ in what they do with a name that is taken.
//
// Every function that fails leaves the reason in host::lastSystemError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/memory.h"

namespace host {

// Which other openers may have the file while it is open: the sharing
// modes of Windows. POSIX has none; there the value is not used.
enum class Sharing {
    ReadWrite,  // others may read and write it, as the C runtime's fopen allows
    Read,       // others may read it, not write it
    None,       // nobody else may open it
};

// What a file that is created or emptied is opened for.
enum class Access { Write, ReadWrite };

// One file whatever name it is reached by: device and inode on POSIX,
// volume serial number and file index on Windows.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

class File {
public:
    File() = default;
    // Takes over an open native handle (a descriptor or a HANDLE); for the
    // host's own functions below.
    explicit File(std::intptr_t native) : handle(native) {}
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const;

    // Up to n bytes from the position, short reads repeated: fewer than n
    // only where the file ends. Nothing when a read fails.
    std::optional<std::size_t> read(void* buffer, std::size_t n);

    // Up to n bytes from `position` on, in the same way, whatever the
    // position: for threads that read pieces of one open file side by
    // side. Where the position is afterwards is not said.
    std::optional<std::size_t> readAt(std::uint64_t position, void* buffer, std::size_t n);

    // All n bytes at the position, partial writes repeated; false when a
    // write fails or makes no progress (a full disk, a size limit). The
    // bytes written before stay.
    bool writeAll(const void* data, std::size_t n);

    // To `position` bytes from the start; false on failure.
    bool seek(std::uint64_t position);

    // Empties the file: length 0, position at the start.
    bool truncate();

    // The file's size in bytes.
    std::optional<std::uint64_t> size() const;

    std::optional<FileId> id() const;

    // The file as a standard stream in binary `mode` ("rb", "wb", "w+b"),
    // for the code that works on streams (the LZSS decoder, the D88
    // reader). From then on the stream is the only way to the file and the
    // File owns it: close() flushes and closes it. Null, and the file
    // closed, when no stream can be made; the same stream on a second call.
    std::FILE* stream(const char* mode);

    // Closes the file (its stream, when one was taken). False when buffered
    // bytes could not be flushed or the system reports the close failed.
    // The File is empty afterwards either way.
    bool close();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle = kNoHandle;
    std::FILE* streamView = nullptr;
};

// Opens an existing file for reading. Only a regular file is an input: a
// folder, a named pipe or a device is refused (errorCode(KnownError::
// notRegularFile) for the last two), and opening a named pipe never waits
// for a writer.
std::optional<File> openInput(const char* path, Sharing sharing = Sharing::ReadWrite);

// Creates `path`, or empties the file there, following a link as fopen
// does. A folder of that name cannot be created.
std::optional<File> createTruncating(const char* path, Access access = Access::Write,
                                     Sharing sharing = Sharing::ReadWrite);

// Creates `path` only when nothing has that name, not even a link (whose
// target is never created either); not shared while open.
std::optional<File> createNew(const char* path);

// Puts a new file in the place of `path` and never writes through what is
// there: an existing name that is not a folder is removed first (a symbolic
// link itself, its target untouched; a hard link's other names keep the old
// bytes; a named pipe or a device node), then the file is made as createNew
// makes it. A folder of that name cannot be created, and neither can a
// regular file that this user may not write (a read-only file), which
// stays: what could not be truncated is not replaced either.
std::optional<File> createReplacing(const char* path);

// Opens the regular file `path` for reading and writing, or creates it,
// without following a link: a name that is a symbolic link, a folder, a
// named pipe or a device is refused, and left untouched. The bytes are kept
// (truncate() empties the file).
std::optional<File> openForRewrite(const char* path, Sharing sharing = Sharing::ReadWrite);

// The identity of the file that `path` names, following links.
std::optional<FileId> identityOf(const char* path);

// A file's size and the time of its last write (in the system's own
// units): what a save in place changes, where the file's identity stays.
struct FileVersion {
    std::uint64_t size = 0;
    std::int64_t written = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The version of the file that `path` names, following links.
std::optional<FileVersion> versionOf(const char* path);

// How readWholeFile reads a file.
struct WholeFileOptions {
    // The most bytes the file may hold: a larger one is refused
    // (WholeFileStep::TooLarge) or, with `cutAtLimit`, its first `limit`
    // bytes are read.
    std::uint64_t limit = UINT64_MAX;
    bool cutAtLimit = false;
    // Whether the file must end where its size said, told by one more read
    // after its bytes: a file that grew while it was read, or whose read
    // past its bytes fails, is refused (WholeFileStep::PastEnd). For a file
    // read whole, not cut.
    bool checkEnd = false;
    Sharing sharing = Sharing::ReadWrite;
    // Whether the file's identity and version are kept (WholeFile::id and
    // version): the version taken before the file is opened, so that a save
    // while it is read makes it differ from the version of the name later.
    bool keepIdentity = false;
};

// Where a whole-file read ended.
enum class WholeFileStep {
    Read,        // every byte asked for is in WholeFile::bytes
    Open,        // the file could not be opened: missing, a folder, or no regular file (openInput)
    Size,        // its size could not be found
    TooLarge,    // it holds more than the limit
    NoMemory,    // no memory for its bytes (errorCode(KnownError::outOfMemory))
    ReadFailed,  // a read failed
    EndedEarly,  // fewer bytes came than its size (errorCode(KnownError::endedEarly))
    PastEnd,     // checkEnd: more came after them, or the read for more failed
};

struct WholeFile {
    WholeFileStep step = WholeFileStep::Open;
    ByteBuffer bytes;        // the file's bytes, its first `limit` when cut; empty unless Read
    std::uint64_t size = 0;  // the file's size, found before the read (also of one cut or refused)
    std::optional<FileId> id;            // with keepIdentity, once the file is open
    std::optional<FileVersion> version;  // with keepIdentity, taken before it was opened
    bool read() const { return step == WholeFileStep::Read; }
};

// The regular file `path` read whole into memory (host/memory.h's) in one
// read, and closed: the one reader of whole files of every program. A step
// that failed leaves its reason in lastSystemError(), all but TooLarge and
// PastEnd, which have none of the system's.
WholeFile readWholeFile(const char* path, const WholeFileOptions& options = {});

// The same for the open `file`, read from its start whatever its position
// (readAt: where the position is afterwards is not said), for a file open
// already, also one that threads read side by side. Never Open; `sharing`
// is not used, nor `keepIdentity` but for the id.
WholeFile readWholeFile(File& file, const WholeFileOptions& options = {});

// Whether the folder `path` is the system's folder of devices, or the one
// of the process's own descriptors (/dev/stdout and /dev/fd/1 lead there):
// a name in it is no file to put a new one in the place of. Never on
// Windows, whose devices have no folder.
bool isDeviceFolder(const char* path);

// Whether `path` names the file that `file` has open.
bool denotes(const char* path, const File& file);

// The size of the file that `path` names, looked up by name (a folder has
// one too), following links.
std::optional<std::uint64_t> sizeOfName(const char* path);

// What keeps a file or a folder from other users: on POSIX its permission
// bits and its group. Windows gives a new file the access rules of its
// folder, and keeps nothing of this kind.
struct Protection {
    unsigned mode = 0;
    std::uint64_t group = 0;
};

// The protection of the regular file or the folder that `path` names, not
// following a link; nothing when there is none there, or on Windows.
std::optional<Protection> protectionOf(const char* path);

// Gives `protection` to the regular file or the folder that `path` names,
// not following a link: the permission bits (never set-user-id), and the
// group where the system lets this user. False when the bits cannot be
// set or `path` names neither.
bool giveProtection(const char* path, const Protection& protection);

// Whether `path` names a regular file that this user may not write (a
// read-only file), which createReplacing keeps and no program of the kit
// replaces; the reason then in lastSystemError. A link is followed.
bool isReadOnlyFile(const char* path);

// Whether `path` names, following links, what is neither a regular file
// nor a folder: a device, a named pipe, a socket.
bool isSpecialFile(const char* path);

enum class RenameResult {
    Renamed,
    OtherVolume,  // `from` and `to` lie on different volumes: nothing changed
    Failed,
};

// Gives `from` the name `to` in one step, replacing the file of that name:
// `to` names the old file or the new one at every moment.
RenameResult renameReplacing(const char* from, const char* to);

// Creates one folder, whose parent must exist; false when it was not made
// (also when it exists already).
bool createFolder(const char* path);

// Removes the file `path` (a link itself, not its target).
bool removeFile(const char* path);

// Removes the empty folder `path`.
bool removeFolder(const char* path);

// What a folder holds, one entry per name ("." and ".." left out), in no
// particular order. A link is told as a link, not as what it points to.
struct FolderEntry {
    enum class Kind { File, Folder, Link, Other };
    std::string name;
    Kind kind = Kind::Other;
};
std::optional<std::vector<FolderEntry>> listFolder(const char* path);

// `path` as a full path from the file system's root (its folder made whole
// with the current folder), without looking at what it names.
std::optional<std::string> absolutePath(const char* path);

// A new file beside a target, in the same folder, under a name that no
// other run can use (the process id, a counter and a random number), that
// takes the target's place in one step on commit() and is removed when it
// is dropped uncommitted.
class PendingOutput {
public:
    // Nothing when no such file can be made in the target's folder.
    static std::optional<PendingOutput> create(const char* target);

    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&& other) noexcept;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();

    File& file() { return output; }
    const std::string& path() const { return pendingPath; }

    // Closes the file and renames it over the target. False when the close
    // or the rename failed: the pending file is removed and the target is as
    // it was.
    bool commit();

private:
    PendingOutput(File file, std::string path, std::string target);
    void drop();

    File output;
    std::string pendingPath;
    std::string targetPath;
};

// Copies the file `source` into a new PendingOutput beside `target` (a name
// of its own in `target`'s folder, so that nothing there is touched), ready
// to be committed over `target`. Nothing, and no copy left behind, when any
// step fails, the close included.
std::optional<PendingOutput> copyBeside(const char* source, const char* target);

}  // namespace host
