// Reader of D88 image files: the D88 container (d88container.h, the disk
// core) over a file. D88FileSource reads the file for it through
// host::File; D88Image opens a file by its name, reads it as the container
// does, and tells whether a name is the image's own file. It only reads and
// never prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "d88container.h"
#include "d88source.h"
#include "host/files.h"

// The bytes of an image file, read through one window of the file kept in
// memory and held for the container (ByteSource::hold): most of its reads
// (the headers of a walk) lie inside it. The file does not change during a run, so every result is the one a
// direct read gives.
class D88FileSource final : public d88::ByteSource {
public:
    // Reads `file` from now on; ready() tells whether it can be read.
    explicit D88FileSource(host::File file);
    D88FileSource(const D88FileSource&) = delete;
    D88FileSource& operator=(const D88FileSource&) = delete;

    bool ready() const { return stream != nullptr; }
    const host::File& file() const { return image; }

    std::size_t read(std::int64_t offset, std::span<std::uint8_t> to) override;
    std::optional<std::uint64_t> size() const override { return fileSize; }
    bool failed() const override;

private:
    bool fillWindow(std::int64_t offset);

    host::File image;             // owns the stream below
    std::FILE* stream = nullptr;  // the image as a stream, unbuffered
    std::optional<std::uint64_t> fileSize;
    std::vector<std::uint8_t> window;
    std::int64_t windowStart = 0;
    std::size_t windowLength = 0;
};

class D88Image : public D88Container {
public:
    // False when the file cannot be opened (a folder, a named pipe or a
    // device is no image) or read; a file without a complete disk header
    // opens with 0 disks.
    bool open(const char* path);
    // Whether `path` names the open image file (also through a link).
    bool isImageFile(const char* path) const;

private:
    std::unique_ptr<D88FileSource> file;  // what the container reads while open
};
