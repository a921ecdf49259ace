// The listing as list prints it: a table of every disk's entries, for a
// person at a terminal of 100 columns.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "listing.h"
#include "programdirectory.h"

namespace ardane {

namespace {

constexpr std::size_t kWidth = 100;
constexpr std::size_t kNameColumns = 16;
// Where the lines under an entry's row begin: below its name.
constexpr std::string_view kUnder = "         ";

std::string format(const char* pattern, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The columns a terminal gives a character: two for the wide and
// full-width ones of East Asian text (kana, kanji, full-width forms, which
// Shift-JIS names become), one for every other.
std::size_t columnsOf(char32_t c) {
    const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    return in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
                   in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) ||
                   in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6)
               ? 2
               : 1;
}

// The columns UTF-8 text takes; a byte that begins no character counts one.
std::size_t columnsOf(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 1 || i + length > text.size()) {
            ++columns;
            ++i;
            continue;
        }
        char32_t c = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        columns += columnsOf(c);
        i += length;
    }
    return columns;
}

// `text` followed by spaces up to `columns` columns.
std::string padded(const std::string& text, std::size_t columns) {
    const std::size_t taken = columnsOf(text);
    return taken >= columns ? text : text + std::string(columns - taken, ' ');
}

// The name extract writes the entry under: the last part of its file.
std::string fileName(const ListedEntry& entry) {
    const std::size_t slash = entry.file.rfind('/');
    return slash == std::string::npos ? entry.file : entry.file.substr(slash + 1);
}

struct Place {
    std::string range;   // logical sectors or blocks, S-E
    std::string first;   // TRACK:tt SECTOR:ss of the first
};

Place placeOf(const ListedEntry& entry) {
    if (const auto* data = std::get_if<DataFields>(&entry.fields)) {
        // As d88dir shows a file's first sector.
        const unsigned track = data->startSector / 9u;
        return {format("%u-%u", data->startSector, data->endSector),
                format("TRACK:%02x SECTOR:%02x", track, data->startSector % 9u + 1)};
    }
    const auto& program = std::get<ProgramFields>(entry.fields);
    const ProgramEntry e{entry.index, program.startAddress, program.blockCount};
    const BlockPlace at = blockPlace(e.firstBlock());
    std::string first = format("TRACK:%02x SECTOR:%02x", at.track, at.sector);
    if (at.offset != 0) first += format("+%u", at.offset);
    return {format("%u-%u", e.firstBlock(), e.lastBlock()), first};
}

// "9,10" and "1-255": runs of three or more as their ends.
std::vector<std::string> overlapItems(const std::vector<int>& overlaps) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < overlaps.size();) {
        std::size_t j = i;
        while (j + 1 < overlaps.size() && overlaps[j + 1] == overlaps[j] + 1) ++j;
        if (j >= i + 2) {
            items.push_back(std::to_string(overlaps[i]) + "-" + std::to_string(overlaps[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k) items.push_back(std::to_string(overlaps[k]));
        }
        i = j + 1;
    }
    return items;
}

// "overlaps 1,2,5-9", under the entry's name, cut after a comma where it
// would pass the width.
std::string overlapLines(const std::vector<int>& overlaps) {
    if (overlaps.empty()) return {};
    std::string text;
    std::string line = std::string(kUnder) + "overlaps ";
    const std::size_t indent = line.size();
    bool first = true;
    for (const std::string& item : overlapItems(overlaps)) {
        const std::string piece = (first ? "" : ",") + item;
        if (!first && line.size() + piece.size() >= kWidth) {  // room for the comma at the cut
            text += line + ",\n";
            line = std::string(indent, ' ') + item;
        } else {
            line += piece;
        }
        first = false;
    }
    return text + line + "\n";
}

std::string hashLine(std::string_view indent, const Digests& digests) {
    return std::string(indent) + "md5 " + digests.md5 + " sha1 " + digests.sha1 + "\n";
}

std::string row(const std::string& index, const std::string& name, const std::string& range, const std::string& first,
                const std::string& size, const std::string& readable, const std::string& crc32) {
    return format("  %5s  ", index.c_str()) + padded(name, kNameColumns) +
           format("  %-11s  %-22s  %9s  %8s  %s\n", range.c_str(), first.c_str(), size.c_str(), readable.c_str(),
                  crc32.c_str());
}

}  // namespace

std::string renderListingText(const Listing& listing, const std::string& path, bool withHashes) {
    const Digests& image = listing.image.digests;
    std::string text = "image " + path + ": " + std::to_string(listing.image.size) + " bytes, crc32 " + image.crc32 + "\n";
    if (withHashes) text += hashLine("  ", image);
    text += "layout " + std::string(layoutName(listing.layout)) + "\n";
    const bool program = listing.layout == Layout::Program;
    for (const ListedDisk& disk : listing.disks) {
        const std::size_t count = disk.entries.size();
        text += "disk " + std::to_string(disk.index) + ": " + std::to_string(count) + (count == 1 ? " entry" : " entries") +
                "\n";
        if (count == 0) continue;
        text += row("entry", "name", program ? "blocks" : "sectors", "first sector", "size", "readable", "crc32");
        for (const ListedEntry& entry : disk.entries) {
            const bool hashed = entry.digests != Digests{};
            const Place place = placeOf(entry);
            text += row(std::to_string(entry.index), fileName(entry), place.range, place.first,
                        std::to_string(entry.size), std::to_string(entry.readable), hashed ? entry.digests.crc32 : "-");
            if (withHashes && hashed) text += hashLine(kUnder, entry.digests);
            text += overlapLines(entry.overlaps);
        }
    }
    return text;
}

}  // namespace ardane
