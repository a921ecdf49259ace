// The file operations that the disk image sources and progdisk stand on.
// Results follow one convention on every host:
//   openForRead     existing file for reading (others may read it too)
//   createForWrite  a new, empty file in the name's place: an existing file
//                   or link of that name is replaced, never written
//                   through; read and write access (nobody else may open it
//                   meanwhile)
//   seekTo          position from the start; returns the new position, and
//                   any other value than the one asked means failure
//   readBytes       up to n bytes at the position; the count, 0 on failure
//   writeBytes      n bytes at the position; the count, 0 on failure
//   closeFile       closes the handle
//   fileSize        the size in bytes (low 32 bits)
//   createFolder    one folder, whose parent must exist: 0 created, 1 not
//   denotes         whether a path names the open file (also through a link)
//
// fileops.cpp puts them on the host's files. The unit tests of the sources
// link an in-memory set instead (tests/memfileops.cpp), which defines
// OpenFile its own way.
#pragma once

#include <cstdint>

namespace fileops {

struct OpenFile;
using FileHandle = OpenFile*;
inline constexpr FileHandle kInvalidHandle = nullptr;

FileHandle openForRead(const char* path);
FileHandle createForWrite(const char* path);
std::uint32_t seekTo(FileHandle file, std::uint32_t position);
std::uint32_t readBytes(FileHandle file, void* buffer, std::uint32_t n);
std::uint32_t writeBytes(FileHandle file, const void* buffer, std::uint32_t n);
void closeFile(FileHandle file);
std::uint32_t fileSize(FileHandle file);
int createFolder(const char* path);
bool denotes(const char* path, FileHandle file);

}  // namespace fileops
