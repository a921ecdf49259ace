/*
 * Gets sizes, reads whole files and writes segment files through Win32 handles. Reading hands its
 * open handle to a FileHandle at once, so that a later throw still closes it. Transfers run in
 * loops, because one call takes only a 32-bit count and may move fewer bytes than asked. Failed
 * sizes and reads carry a system error text, while failed creates and writes carry fixed messages.
 */
#include "fileaccess.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <new>
#include <stdexcept>

#include "splitfailure.h"
#include "host/syserror.h"

namespace offsplit {

namespace {

// ReadFile and WriteFile move at most a DWORD's worth in one call; a
// gigabyte at a time keeps well inside it.
constexpr std::size_t kMaxTransfer = 1u << 30;

// Closes its handle when the scope is left, by return or by throw. Copying is deleted because two
// owners would close the same handle twice. The caller tests for INVALID_HANDLE_VALUE before
// making one.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h(h) {}
    ~FileHandle() { CloseHandle(h); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    const HANDLE h;
};

}  // namespace

std::uint64_t fileSizeByName(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) {
        throw fileFailure(name, host::lastSystemError());
    }
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::uint8_t> readWholeFile(const std::string& name) {
    // A folder does not open this way (access is denied): it holds no bytes
    // of its own.
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw fileFailure(name, host::lastSystemError());
    FileHandle file(h);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) throw fileFailure(name, host::lastSystemError());

    std::vector<std::uint8_t> contents;
    try {
        contents.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        throw fileFailure(name, ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::length_error&) {
        throw fileFailure(name, ERROR_NOT_ENOUGH_MEMORY);
    }
    std::size_t got = 0;
    // An empty file skips the loop. One of 2.5 GiB takes at least three calls, asking for 1 GiB, 1
    // GiB and the remaining half.
    while (got < contents.size()) {
        std::size_t want = contents.size() - got;
        if (want > kMaxTransfer) want = kMaxTransfer;
        DWORD n = 0;
        if (!ReadFile(h, contents.data() + got, static_cast<DWORD>(want), &n, nullptr)) {
            throw fileFailure(name, host::lastSystemError());
        }
        // The file ended before its size: a short read is a failed read.
        if (n == 0) throw fileFailure(name, ERROR_HANDLE_EOF);
        got += n;
    }
    return contents;
}

SegmentFile::SegmentFile(const std::string& name) {
    const HANDLE h =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw SplitFailure("Cannot open or create file '" + name + "'");
    handle = reinterpret_cast<std::intptr_t>(h);
}

SegmentFile::~SegmentFile() { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void SegmentFile::writeAll(const std::uint8_t* data, std::size_t size) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    while (size > 0) {
        const std::size_t want = size < kMaxTransfer ? size : kMaxTransfer;
        DWORD n = 0;
        // A call that succeeds but moves nothing must fail too: `size` would not shrink, and the
        // loop could run forever.
        if (!WriteFile(h, data, static_cast<DWORD>(want), &n, nullptr) || n == 0) {
            throw SplitFailure("unable to write to stream");
        }
        data += n;
        size -= n;
    }
}

}  // namespace offsplit
