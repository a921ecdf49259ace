// The directory extractor: lists and writes every file of every disk of a
// D88 image of the game's data disks into the current folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "d88image.h"

namespace d88dir {

class DirectoryExtractor {
public:
    explicit DirectoryExtractor(D88Image& image);

    // Opens the image and walks every disk; returns the program's exit code.
    int run(const char* imagePath);

    // Reads a file's run of sectors and writes it under `name`; false when
    // the file was not written in full (or not at all).
    bool extractFile(const std::string& name, int track, int c, int h, int r, std::int32_t size);

private:
    void walkEntries(int entryCount);
    std::string entryName(const std::uint8_t* entry) const;

    D88Image& image;
    std::array<std::uint8_t, 2048> directory{};
    std::vector<std::uint8_t> fileBuffer;
    std::string previousName;  // carried on from one disk to the next
};

// The whole program; returns the exit code.
int run(int argc, char** argv);

}  // namespace d88dir
