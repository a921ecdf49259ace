// Names of the files that extract writes: one folder per disk (disk00,
// disk01, ...), and in it one file per directory entry, under a name that
// is safe on every platform, readable, and unique in its folder also where
// case and trailing dots do not count.
//
// A data-disk entry is named from its name as d88dir forms it (the bytes
// before the first space or 0, at most 4): Shift-JIS characters as text,
// and every byte that cannot stand in a file name as it is written as %XX,
// in upper-case hexadecimal. Since '%' itself is written so, the text says
// which bytes it came from. Program-disk entries are named as progdisk
// names them: file_01.bin, file_0a.bin, ...
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardane {

// One character of code page 932 (one byte, or a lead byte and the next)
// as UTF-8 text, or nothing where the decoder has none for it or where
// the file names of the system the names are for cannot hold it. The
// programs pass the host's (ardane/disk/hostnames.h); a web page its
// browser's.
using CharacterDecoder = std::function<std::optional<std::string>(std::string_view)>;

// Text for bytes from a disk: printable ASCII as itself; each character of
// code page 932 that `decode` gives as a printable character beyond ASCII
// (no control, no private-use character) as that character in UTF-8;
// every other byte (a control byte, '%', a byte that begins no such
// character, a character `decode` refuses) as %XX. The same text for every
// decoder that decodes code page 932 and can name files with its
// characters; elsewhere those bytes are shown in hex.
std::string readableName(std::string_view bytes, const CharacterDecoder& decode);

// Whether name can be one file's name in a folder on every platform: not
// empty, UTF-8, no control byte, none of / \ : < > " | ? *, no trailing dot
// or space, no device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$,
// CONOUT$ in any case, with or without an extension), at most 255 bytes.
bool isSafeFileName(std::string_view name);

// The file name for a data-disk entry of this formed name: readableName,
// with / \ : < > " | ? * as %XX too, a trailing dot or space and the first
// character of a device name as %XX, and the empty name (the first byte
// was a space) as %20. isSafeFileName holds for every result.
std::string dataEntryFileName(std::string_view formedName, const CharacterDecoder& decode);

// Two names with the same key are one file on a system that ignores case
// and trailing dots and spaces: ASCII and full-width Latin letters, Greek,
// Cyrillic and Roman numerals (all of which code page 932 holds in both
// cases) are folded to capitals, and trailing dots and spaces dropped.
std::string nameKey(std::string_view name);

// The names in order, each made unique by nameKey among those before it:
// a name already taken gets the first free suffix ~1, ~2, ...
std::vector<std::string> uniqueNames(const std::vector<std::string>& names);

// "disk00", "disk01", ... for disk 0, 1, ...
std::string diskFolderName(int disk);

// The `file` (folder/name) of each entry of a data disk, from the entries'
// formed names in directory order.
std::vector<std::string> dataEntryFiles(int disk, const std::vector<std::string>& formedNames,
                                        const CharacterDecoder& decode);

// "file_01.bin" for entry 1, "file_be.bin" for entry 190.
std::string programEntryFileName(int index);

// "disk00/file_01.bin": the program disk is disk 0.
std::string programEntryFile(int index);

}  // namespace ardane
