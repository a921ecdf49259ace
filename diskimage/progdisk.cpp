/*
 * Extracts a fixed list of entries from a program disk image into one file each. Control runs from
 * run through extractProgramDisk, which opens the image and reads the directory sector, to
 * extractEntry, where decodeEntry finds an entry's place, readSpan gathers its bytes and
 * writeOutputFile stores them. The executable's folder is kept in pathops' static buffer, so run
 * has to set it before extractProgramDisk joins the output folder's name to it. An entry that is
 * empty, unreadable or not writable is passed over and leaves the exit code at 0; a missing
 * argument, image or directory sector gives 1.
 */
#include "progdisk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "fileops.h"
#include "host/console.h"
#include "pathops.h"

namespace progdisk {

namespace {

constexpr char kOutputFolderName[] = "file2zip";
constexpr char kNoFolderMessage[] = "progdisk couldn't find its own folder.\n";

const host::PathConventions& conv() { return host::hostConventions(); }

}  // namespace

std::optional<EntrySpan> decodeEntry(const std::uint8_t* directory, int index) {
    const std::optional<diskcore::ProgramEntry> entry =
        diskcore::programEntry(std::span<const std::uint8_t, kDirectorySize>(directory, kDirectorySize), index);
    if (!entry) return std::nullopt;
    const diskcore::BlockPlace place = diskcore::blockPlace(entry->firstBlock());
    return EntrySpan{place.track, place.sector, place.offset, static_cast<std::uint32_t>(entry->size())};
}

std::unique_ptr<std::uint8_t[]> readSpan(SectorSource* source, std::uint32_t track, std::uint32_t sector,
                                         int sizeCode, std::uint32_t offset, std::uint32_t count) {
    // Row 0 of the geometry table holds zeros, so a size code of 0 has to be turned away here: the
    // divisions by size and spt below would divide by zero.
    if (!source || count == 0 || sizeCode < 1 || sizeCode > 3) return nullptr;
    const auto [spt, size] = kSizeCodeGeometries[sizeCode];
    // Sectors count from 1, s from 0. With size code 3, sector 8, offset 768 and count 512, s is 7
    // and skip is 768: the first round takes 256 bytes, then s becomes 8, which moves on to the
    // next track with s 0, and the second round takes 256 bytes from the start of sector 1.
    std::uint32_t s = sector - 1 + offset / size;
    std::uint32_t skip = offset % size;
    std::uint32_t remaining = count;
    std::unique_ptr<std::uint8_t[]> result(new (std::nothrow) std::uint8_t[count]);
    if (!result) return nullptr;
    // 1024 bytes is the largest sector size in the geometry table, so the buffer holds a sector of
    // any size code accepted above.
    std::uint8_t sectorBuffer[1024];
    std::uint32_t at = 0;
    while (remaining > 0) {
        track += s / spt;
        s %= spt;
        if (source->readSector(track, s + 1, sectorBuffer, size) != size) return nullptr;
        const std::uint32_t take = std::min(size - skip, remaining);
        std::memcpy(result.get() + at, sectorBuffer + skip, take);
        at += take;
        remaining -= take;
        skip = 0;
        ++s;
    }
    return result;
}

bool writeOutputFile(const char* folder, const char* name, const std::uint8_t* data, std::uint32_t count,
                     const SectorSource* image) {
    if (!data || count == 0 || !name) return false;
    char path[pathops::kPathCapacity];
    const char* target = name;
    if (folder) {
        // A path that does not fit is never used cut: it would name another
        // file, and two entries could meet in it.
        if (!pathops::copyBounded(conv(), path, folder, sizeof path) ||
            !pathops::addTrailingSeparator(conv(), path, sizeof path) ||
            !pathops::appendBounded(conv(), path, name, sizeof path))
            return false;
        target = path;
    }
    // No output ever replaces the image being read.
    if (image && image->isImageFile(target)) return false;
    const fileops::FileHandle file = fileops::createForWrite(target);
    if (file == fileops::kInvalidHandle) return false;
    const bool written = fileops::writeBytes(file, data, count) == count;
    fileops::closeFile(file);
    return written;
}

void extractEntry(const std::uint8_t* directory, SectorSource& source, int index, const char* outputFolder) {
    const std::optional<EntrySpan> span = decodeEntry(directory, index);
    if (!span) return;
    const auto data = readSpan(&source, span->track, span->sector, kSizeCode, span->offset, span->count);
    if (!data || !outputFolder) return;
    char name[16];
    std::snprintf(name, sizeof name, "file_%.2x.bin", static_cast<unsigned>(index));
    writeOutputFile(outputFolder, name, data.get(), span->count, &source);
}

void extractEntries(const std::uint8_t* directory, SectorSource& source, const char* outputFolder) {
    for (const int index : kExtractedEntries) extractEntry(directory, source, index, outputFolder);
}

int extractProgramDisk(const char* imagePath) {
    bool fits = false;
    const char* joined = pathops::executableFolderJoin(conv(), kOutputFolderName, &fits);
    char outputFolder[pathops::kPathCapacity];
    // The joined path lies in the static buffer that the next join overwrites, so it is copied
    // out. The copy stands before fits in the condition, so that it is made in either case and the
    // join's own verdict still counts.
    fits = pathops::copyBounded(conv(), outputFolder, joined, sizeof outputFolder) && fits;
    // An existing folder is used as it is; one that cannot be made lets
    // every write fail on its own.
    if (fits) fileops::createFolder(outputFolder);

    std::unique_ptr<SectorSource> source = openSectorSource(imagePath, ImageKind::None);
    if (!source) {
        std::printf("%s couldn't open.\n", imagePath);
        return 1;
    }
    std::uint8_t directory[kDirectorySize];
    if (source->readSector(kDirectoryTrack, kDirectorySector, directory, kDirectorySize) != kDirectorySize) {
        source->close();
        return 1;
    }
    extractEntries(directory, *source, fits ? outputFolder : nullptr);
    source->close();
    return 0;
}

int run(const std::optional<std::string>& exePath, int argc, char** argv) {
    host::prepareConsole();
    if (argc < 2 || !argv[1]) {
        const char* self = exePath ? exePath->c_str() : (argc > 0 && argv[0] ? argv[0] : "progdisk");
        std::printf("usage: %s [program disk image]\n", host::fileNamePart(conv(), self));
        return 1;
    }
    if (!exePath) {
        std::fputs(kNoFolderMessage, stdout);
        return 1;
    }
    // The result can be dropped: a folder that was cut is remembered, and the join in
    // extractProgramDisk then reports that it does not fit, so nothing is written.
    pathops::setExecutableFolder(conv(), exePath->c_str());
    return extractProgramDisk(argv[1]);
}

}  // namespace progdisk
