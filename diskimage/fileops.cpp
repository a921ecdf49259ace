#include "fileops.h"

#include <new>
#include <optional>
#include <utility>

#include "host/files.h"

namespace fileops {

struct OpenFile {
    host::File file;
};

namespace {

constexpr std::uint32_t kFailedPosition = 0xFFFFFFFFu;

FileHandle handleOf(std::optional<host::File> file) {
    if (!file) return kInvalidHandle;
    return new (std::nothrow) OpenFile{std::move(*file)};
}

}  // namespace

// Others may read the image at the same time, but not write it.
FileHandle openForRead(const char* path) { return handleOf(host::openInput(path, host::Sharing::Read)); }

// A new file in the name's place, never one written through a link; read
// and write access, and nobody else may open it while it is being written.
FileHandle createForWrite(const char* path) { return handleOf(host::createReplacing(path)); }

std::uint32_t seekTo(FileHandle file, std::uint32_t position) {
    return file->file.seek(position) ? position : kFailedPosition;
}

std::uint32_t readBytes(FileHandle file, void* buffer, std::uint32_t n) {
    const std::optional<std::size_t> got = file->file.read(buffer, n);
    return got ? static_cast<std::uint32_t>(*got) : 0;
}

std::uint32_t writeBytes(FileHandle file, const void* buffer, std::uint32_t n) {
    return file->file.writeAll(buffer, n) ? n : 0;
}

void closeFile(FileHandle file) { delete file; }

// The low 32 bits of the size; 0xFFFFFFFF when it cannot be found.
std::uint32_t fileSize(FileHandle file) {
    const std::optional<std::uint64_t> size = file->file.size();
    return size ? static_cast<std::uint32_t>(*size) : kFailedPosition;
}

int createFolder(const char* path) { return host::createFolder(path) ? 0 : 1; }

bool denotes(const char* path, FileHandle file) { return file && host::denotes(path, file->file); }

}  // namespace fileops
