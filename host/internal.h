// What the host's platform-neutral files.cpp and threads.cpp ask of the
// platform's own files: not for use outside host/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace host::internal {

// One read of up to n bytes (n at most a gigabyte) from the native handle:
// the count, 0 at the end of the file, nothing when the read fails.
std::optional<std::size_t> readOnce(std::intptr_t handle, void* buffer, std::size_t n);
// The same from `position` on.
std::optional<std::size_t> readOnceAt(std::intptr_t handle, std::uint64_t position, void* buffer, std::size_t n);

// One write of up to n bytes (n at most a gigabyte): the count, 0 when the
// write made no progress, nothing when it failed.
std::optional<std::size_t> writeOnce(std::intptr_t handle, const void* data, std::size_t n);

// Closes the native handle; false when the system reports a failure.
bool closeHandle(std::intptr_t handle);

// This process's id.
unsigned long processId();

// Whether `code` says that a name was taken already (create-new failed).
bool isNameTaken(int code);

// Removes `path` unless it is a folder or a regular file that this user
// may not write: a link itself, not its target. True when nothing has that
// name afterwards; false for a folder or a read-only file of that name (with
// its error code) and when the removal fails.
bool removeUnlessFolder(const char* path);

// Runs jobs[0] on the calling thread and every other job on a thread of
// its own, or on the calling thread after the first when none can be
// started, and returns when all have ended. The jobs throw nothing.
void runOnThreads(std::span<const std::function<void()>> jobs);

}  // namespace host::internal
