// The image core's sector readers over the image file, through the file
// operations (fileops.h).
#include "sectorsource.h"

#include <new>
#include <utility>

#include "fileops.h"

namespace {

using fileops::FileHandle;

// The image file as the readers' stream.
class FileStream final : public SectorStream {
public:
    // Takes over the open handle, which the destructor closes.
    explicit FileStream(FileHandle file) : file(file) {}
    ~FileStream() override { close(); }

    // A seek that ends anywhere but at the position asked for counts as failed.
    bool seekTo(std::uint32_t position) override { return fileops::seekTo(file, position) == position; }
    std::uint32_t read(std::uint8_t* to, std::uint32_t n) override { return fileops::readBytes(file, to, n); }
    std::uint32_t size() const override { return fileops::fileSize(file); }

    bool denotes(const char* path) const { return fileops::denotes(path, file); }
    void close() {
        fileops::closeFile(file);
        // The destructor closes again after an explicit close; this keeps it from passing a handle
        // that may by then belong to another file.
        file = fileops::kInvalidHandle;
    }

private:
    FileHandle file;
};

class FileSectorSource final : public SectorSource {
public:
    FileSectorSource(std::unique_ptr<SectorReader> reader, FileStream& stream)
        : reader(std::move(reader)), stream(stream) {}

    std::uint32_t readSector(std::uint32_t track, std::uint32_t sector, std::uint8_t* buffer,
                             std::uint32_t size) override {
        return reader->readSector(track, sector, buffer, size);
    }
    std::optional<SectorLocation> locateSector(std::uint32_t track, std::uint32_t sector) override {
        return reader->locateSector(track, sector);
    }
    std::optional<std::vector<SourceTrackHeader>> trackHeaders(std::uint32_t track) override {
        return reader->trackHeaders(track);
    }
    bool isImageFile(const char* path) const override { return stream.denotes(path); }
    // The reader stays, so a D88 track already in its buffer can still be delivered after this.
    void close() override { stream.close(); }

private:
    std::unique_ptr<SectorReader> reader;  // owns the stream
    // Refers to the object that reader owns, so it is valid only as long as reader is.
    FileStream& stream;
};

// The file at `path` read by `open` (readD88Sectors, readRawSectors).
std::unique_ptr<SectorSource> openWith(const char* path,
                                       std::unique_ptr<SectorReader> (*open)(std::unique_ptr<SectorStream>)) {
    const FileHandle file = fileops::openForRead(path);
    if (file == fileops::kInvalidHandle) return nullptr;
    std::unique_ptr<FileStream> stream(new (std::nothrow) FileStream(file));
    if (!stream) {
        // No FileStream owns the handle yet, so it is closed here; the later returns leave that to
        // the stream's destructor.
        fileops::closeFile(file);
        return nullptr;
    }
    // Taken before the move empties the pointer; the object itself stays where it is.
    FileStream& opened = *stream;
    std::unique_ptr<SectorReader> reader = open(std::move(stream));
    // Without a reader the stream is already destroyed and the file closed, so `opened` must not
    // be used before this check.
    if (!reader) return nullptr;
    return std::unique_ptr<SectorSource>(new (std::nothrow) FileSectorSource(std::move(reader), opened));
}

}  // namespace

// Goes by the name alone: a raw dump called disk.d88 is opened as D88, and a D88 image called
// disk.img is tried as a raw dump.
ImageKind detectImageKind(const char* path, const host::PathConventions& conv) {
    const char* extension = host::extensionOf(conv, path);
    if (host::compareNoCase(conv, extension, "d88") == 0 || host::compareNoCase(conv, extension, "88d") == 0)
        return ImageKind::D88;
    return ImageKind::Beta;
}

std::unique_ptr<SectorSource> openSectorSource(const char* path, ImageKind kind) {
    if (kind == ImageKind::None) kind = detectImageKind(path);
    switch (kind) {
        case ImageKind::D88: return openWith(path, readD88Sectors);
        case ImageKind::Beta: return openWith(path, readRawSectors);
        // None was replaced above, so only a value outside the enumerators gets here.
        default: return nullptr;
    }
}
