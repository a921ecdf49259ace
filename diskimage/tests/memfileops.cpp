/*
 * Keeps files as byte vectors in one shared state, so code that opens, seeks, reads and writes can
 * be tested without real files. A handle stores a path and a position but no bytes, so each read,
 * write or size query looks the file up again and sees what a test changed through contents. A
 * handle stays in the table until closeFile or reset removes it, and openHandles reports how many
 * are left.
 */
#include "memfileops.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "fileops.h"

// A handle of the in-memory set: which file, and where in it.
struct fileops::OpenFile {
    std::string path;
    std::uint32_t position = 0;
};

namespace memfs {

namespace {

using Open = fileops::OpenFile;

struct State {
    std::map<std::string, fixtures::Bytes> files;
    std::map<fileops::FileHandle, std::unique_ptr<Open>> handles;
    Counts counts;
    bool failSeeks = false;
};

State& state() {
    static State s;
    return s;
}

Open* find(fileops::FileHandle file) {
    auto it = state().handles.find(file);
    return it == state().handles.end() ? nullptr : it->second.get();
}

// The handle is the address of the heap object. Moving the unique_ptr into the map leaves that
// object in place, so the handle stays valid until its entry is erased.
fileops::FileHandle opened(const char* path) {
    ++state().counts.opens;
    auto open = std::make_unique<Open>(Open{path, 0});
    const fileops::FileHandle h = open.get();
    state().handles[h] = std::move(open);
    return h;
}

}  // namespace

// Destroys all open handles too, so one taken before a reset must not be used after it.
void reset() { state() = State{}; }
void put(const std::string& path, fixtures::Bytes bytes) { state().files[path] = std::move(bytes); }
// Throws std::out_of_range for a path that was never put or created.
fixtures::Bytes& contents(const std::string& path) { return state().files.at(path); }
Counts& counts() { return state().counts; }
int openHandles() { return static_cast<int>(state().handles.size()); }
void failSeeks(bool fail) { state().failSeeks = fail; }

}  // namespace memfs

namespace fileops {

using memfs::state;

FileHandle openForRead(const char* path) {
    if (!state().files.count(path)) return kInvalidHandle;
    return memfs::opened(path);
}

FileHandle createForWrite(const char* path) {
    // The [] adds a missing file, and clear empties an existing one, also for handles already open
    // on it.
    state().files[path].clear();
    return memfs::opened(path);
}

std::uint32_t seekTo(FileHandle file, std::uint32_t position) {
    ++state().counts.seeks;
    auto* open = memfs::find(file);
    // A failed seek is still counted but leaves the position where it was.
    if (!open || state().failSeeks) return 0xFFFFFFFFu;
    open->position = position;
    return position;
}

std::uint32_t readBytes(FileHandle file, void* buffer, std::uint32_t n) {
    ++state().counts.reads;
    auto* open = memfs::find(file);
    if (!open) return 0;
    const auto& bytes = state().files[open->path];
    // The file may have shrunk below the position. Without this test the subtraction below would
    // wrap: at position 100 of 60 bytes, the read gives 0.
    if (open->position >= bytes.size()) return 0;
    const auto got = static_cast<std::uint32_t>(std::min<std::size_t>(n, bytes.size() - open->position));
    std::memcpy(buffer, bytes.data() + open->position, got);
    open->position += got;
    return got;
}

std::uint32_t writeBytes(FileHandle file, const void* buffer, std::uint32_t n) {
    auto* open = memfs::find(file);
    if (!open) return 0;
    auto& bytes = state().files[open->path];
    // Only grows the file: writing 4 bytes at position 8 of a 10-byte file makes it 12. A gap left
    // by a seek past the end is filled with zeros.
    if (bytes.size() < open->position + n) bytes.resize(open->position + n);
    std::memcpy(bytes.data() + open->position, buffer, n);
    open->position += n;
    return n;
}

void closeFile(FileHandle file) {
    // Erase returns 0 for an unknown or already closed handle, so a second close is not counted.
    if (state().handles.erase(file)) ++state().counts.closes;
}

std::uint32_t fileSize(FileHandle file) {
    auto* open = memfs::find(file);
    return open ? static_cast<std::uint32_t>(state().files[open->path].size()) : 0xFFFFFFFFu;
}

int createFolder(const char*) { return 1; }

// A file in memory has one name.
bool denotes(const char* path, FileHandle file) {
    const auto* open = memfs::find(file);
    return open && open->path == path;
}

}  // namespace fileops
