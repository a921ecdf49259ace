// What the host's files do the same way on both hosts, over the calls of
// files_posix.cpp and files_windows.cpp.
#include "host/files.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>

#include "host/internal.h"
#include "host/paths.h"
#include "host/syserror.h"

namespace host {

namespace {

constexpr std::size_t kCopyBufferSize = 1 << 16;

// The most one system call is asked to move: Linux moves at most about a
// gigabyte at a time, and Windows counts in a DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

// How often a pending output's name is drawn again when it is taken.
constexpr int kNameAttempts = 100;

// The folder part of `target`, its separator included; empty for a name in
// the current folder.
std::string folderOf(const char* target) {
    return std::string(target, static_cast<std::size_t>(fileNamePart(hostConventions(), target) - target));
}

bool copyAll(File& from, File& to) {
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyBufferSize]);
    for (;;) {
        const std::optional<std::size_t> got = from.read(buffer.get(), kCopyBufferSize);
        if (!got) return false;
        if (*got > 0 && !to.writeAll(buffer.get(), *got)) return false;
        if (*got < kCopyBufferSize) return true;
    }
}

}  // namespace

File::~File() { close(); }

bool File::isOpen() const { return handle != kNoHandle; }

namespace {

// Reads of `readOnce` (given where the piece starts in the buffer and its
// length) until n bytes or the end.
template <class ReadOnce>
std::optional<std::size_t> readRepeated(void* buffer, std::size_t n, ReadOnce readOnce) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const std::optional<std::size_t> got = readOnce(done, p + done, n - done < kMaxTransfer ? n - done : kMaxTransfer);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

}  // namespace

std::optional<std::size_t> File::read(void* buffer, std::size_t n) {
    return readRepeated(buffer, n, [this](std::size_t, void* to, std::size_t count) {
        return internal::readOnce(handle, to, count);
    });
}

std::optional<std::size_t> File::readAt(std::uint64_t position, void* buffer, std::size_t n) {
    return readRepeated(buffer, n, [this, position](std::size_t done, void* to, std::size_t count) {
        return internal::readOnceAt(handle, position + done, to, count);
    });
}

bool File::writeAll(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const std::optional<std::size_t> put = internal::writeOnce(handle, p, n < kMaxTransfer ? n : kMaxTransfer);
        if (!put || *put == 0) return false;
        p += *put;
        n -= *put;
    }
    return true;
}

bool File::close() {
    if (!isOpen()) return true;
    bool closed = true;
    if (streamView) {
        closed = std::fflush(streamView) == 0;
        closed = std::fclose(streamView) == 0 && closed;
    } else {
        closed = internal::closeHandle(handle);
    }
    handle = kNoHandle;
    streamView = nullptr;
    return closed;
}

File::File(File&& other) noexcept
    : handle(std::exchange(other.handle, kNoHandle)), streamView(std::exchange(other.streamView, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, kNoHandle);
        streamView = std::exchange(other.streamView, nullptr);
    }
    return *this;
}

bool denotes(const char* path, const File& file) {
    const std::optional<FileId> named = identityOf(path);
    const std::optional<FileId> open = file.id();
    return named && open && *named == *open;
}

std::optional<File> createReplacing(const char* path) {
    if (!internal::removeUnlessFolder(path)) return std::nullopt;
    return createNew(path);
}

namespace {

// The steps of readWholeFile on the open `file`, up to the first that
// fails; each read at its place, whatever the file's position.
WholeFileStep readOpenFile(File& file, const WholeFileOptions& options, WholeFile& whole) {
    const std::optional<std::uint64_t> size = file.size();
    if (!size) return WholeFileStep::Size;
    whole.size = *size;
    if (*size > options.limit && !options.cutAtLimit) return WholeFileStep::TooLarge;
    const std::uint64_t wanted = *size < options.limit ? *size : options.limit;
    std::optional<ByteBuffer> bytes;
    if (wanted <= SIZE_MAX) bytes = ByteBuffer::allocate(static_cast<std::size_t>(wanted));
    if (!bytes) {
        setLastSystemError(errorCode(KnownError::outOfMemory));
        return WholeFileStep::NoMemory;
    }
    // One read of the whole file: a large one read in pieces side by side
    // gained 3-12% (ardane's check of the 64-disk benchmark image packed,
    // 53 MB) once its memory comes in huge pages, and the game's files are
    // small.
    const std::optional<std::size_t> got = file.readAt(0, bytes->data(), bytes->size());
    if (!got) return WholeFileStep::ReadFailed;
    if (*got < bytes->size()) {
        setLastSystemError(errorCode(KnownError::endedEarly));
        return WholeFileStep::EndedEarly;
    }
    if (options.checkEnd && wanted == *size) {
        std::uint8_t extra = 0;
        const std::optional<std::size_t> more = file.readAt(wanted, &extra, 1);
        if (!more || *more != 0) return WholeFileStep::PastEnd;
    }
    whole.bytes = std::move(*bytes);
    return WholeFileStep::Read;
}

}  // namespace

WholeFile readWholeFile(File& file, const WholeFileOptions& options) {
    WholeFile whole;
    if (options.keepIdentity) whole.id = file.id();
    whole.step = readOpenFile(file, options, whole);
    return whole;
}

WholeFile readWholeFile(const char* path, const WholeFileOptions& options) {
    WholeFile whole;
    if (options.keepIdentity) whole.version = versionOf(path);
    std::optional<File> file = openInput(path, options.sharing);
    if (!file) return whole;  // step Open
    if (options.keepIdentity) whole.id = file->id();
    whole.step = readOpenFile(*file, options, whole);
    // The reason of a failed step outlasts the close.
    const int code = lastSystemError();
    file.reset();
    setLastSystemError(code);
    return whole;
}

std::optional<PendingOutput> copyBeside(const char* source, const char* target) {
    std::optional<File> from = openInput(source);
    if (!from) return std::nullopt;
    std::optional<PendingOutput> copy = PendingOutput::create(target);
    if (!copy) return std::nullopt;
    if (!copyAll(*from, copy->file()) || !copy->file().close()) {
        const int code = lastSystemError();
        copy.reset();  // removes the copy
        setLastSystemError(code);
        return std::nullopt;
    }
    return copy;
}

PendingOutput::PendingOutput(File file, std::string path, std::string target)
    : output(std::move(file)), pendingPath(std::move(path)), targetPath(std::move(target)) {}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : output(std::move(other.output)),
      pendingPath(std::exchange(other.pendingPath, std::string())),
      targetPath(std::move(other.targetPath)) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
    if (this != &other) {
        drop();
        output = std::move(other.output);
        pendingPath = std::exchange(other.pendingPath, std::string());
        targetPath = std::move(other.targetPath);
    }
    return *this;
}

PendingOutput::~PendingOutput() { drop(); }

// The name holds the process id, a counter of this process's pending
// outputs and a random number: no earlier run, and no other run now, can
// have taken it but by a chance drawn again on every attempt.
std::optional<PendingOutput> PendingOutput::create(const char* target) {
    static std::atomic<unsigned long> counter = 0;  // pending outputs may be made side by side
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    const std::string folder = folderOf(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "~kit%lu-%lu-%016llx.tmp", internal::processId(), ++counter,
                      static_cast<unsigned long long>(random()));
        const std::string path = folder + name;
        std::optional<File> file = createNew(path.c_str());
        if (file) return PendingOutput(std::move(*file), path, target);
        if (!internal::isNameTaken(lastSystemError())) return std::nullopt;
    }
    return std::nullopt;
}

bool PendingOutput::commit() {
    if (pendingPath.empty()) return false;
    const bool closed = output.close();
    if (closed && renameReplacing(pendingPath.c_str(), targetPath.c_str()) == RenameResult::Renamed) {
        pendingPath.clear();
        return true;
    }
    const int code = lastSystemError();
    drop();
    setLastSystemError(code);
    return false;
}

void PendingOutput::drop() {
    if (pendingPath.empty()) return;
    output.close();
    removeFile(pendingPath.c_str());
    pendingPath.clear();
}

}  // namespace host
