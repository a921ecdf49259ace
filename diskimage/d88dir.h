// The directory extractor: lists and writes every file of every disk of a
// D88 image of the game's data disks into the current folder.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "d88image.h"
#include "datadirectory.h"

namespace d88dir {

// Exit codes.
inline constexpr int kExitWalked = 0;     // every disk walked
inline constexpr int kExitFailed = 1;     // wrong arguments, or the image cannot be opened
inline constexpr int kExitBoundHit = 2;   // every disk walked, but files past the bound not written

// One whole disk, the file buffer: no file is written longer than this
// (737,280 bytes).
inline constexpr std::int32_t kFileBufferSize = diskcore::datadisk::kLogicalSectors * diskcore::datadisk::kSectorSize;
// The bound of a run: this many whole disks for each disk header, or this
// many times the image's size where that is more.
inline constexpr std::int64_t kBoundFactor = 4;

// The most a run writes for an image of `imageSize` bytes and `diskCount`
// disk headers (see kBoundFactor).
std::int64_t outputBound(int diskCount, std::uint64_t imageSize);

class DirectoryExtractor {
public:
    // Messages go to `errors`.
    explicit DirectoryExtractor(D88Image& image, std::FILE* errors = stderr);

    // Opens the image and walks every disk; returns the program's exit code.
    int run(const char* imagePath);

    // Reads a file's run of sectors, at most kFileBufferSize bytes of it,
    // and writes it under `name`; false when the file was not written in
    // full (or not at all). Nothing is read for a name that cannot be a file
    // here or that is the image itself, and nothing is written once the
    // run's bound is reached.
    bool extractFile(const std::string& name, int track, int c, int h, int r, std::int32_t size);

private:
    // Lists and writes the entries in use of the directory bytes read.
    void walkEntries(std::span<const std::uint8_t> read);
    std::string entryName(const diskcore::DataEntry& entry) const;
    bool withinBound(std::int32_t length);

    D88Image& image;
    std::FILE* errors;
    std::array<std::uint8_t, diskcore::datadisk::kDirectorySize> directory{};
    std::vector<std::uint8_t> fileBuffer;
    std::string previousName;  // carried on from one disk to the next
    std::optional<std::int64_t> bound;  // worked out at the first file
    std::int64_t written = 0;  // the lengths of the files created so far
    bool boundHit = false;
};

// The whole program; returns the exit code.
int run(int argc, char** argv);

}  // namespace d88dir
