/*
 * Makes file names for extracted entries out of the raw name bytes a disk holds. The bytes are
 * first turned into UTF-8 through the caller's decoder, with %XX for what can't be shown; then
 * what a file name may not hold is escaped the same way, and names that would meet in one folder
 * are told apart by a suffix. dataEntryFiles runs these steps for one disk and puts its folder in
 * front. Names are compared by nameKey, not by their bytes.
 */
#include "extractnames.h"

#include <cstdio>
#include <optional>
#include <set>

#include "filenames.h"
#include "utf8.h"

namespace ardane {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kReservedCharacters = "/\\:<>\"|?*";

void appendHex(std::string& out, unsigned char byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    out += text;
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// A decoded character that a name may show: beyond ASCII and the C1
// controls, and not one that stands for nothing (private use, U+FFFD,
// noncharacters).
bool isShownCharacter(char32_t c) {
    if (c < 0xA0) return false;
    if (c >= 0xE000 && c <= 0xF8FF) return false;
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    // The mask ignores the lowest bit and the plane, so this catches the last two code points of
    // every plane, such as U+1FFFF.
    if ((c & 0xFFFE) == 0xFFFE || c == 0xFFFD) return false;
    return true;
}

// The character of code page 932 at bytes[at] as UTF-8, when there is one
// the name may show; its length in bytes goes to *length.
std::optional<std::string> decodedCharacter(std::string_view bytes, std::size_t at, std::size_t* length,
                                            const CharacterDecoder& decode) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    *length = kit::isShiftJisLeadByte(byte) ? 2 : 1;
    // A lead byte at the very end has no second byte to decode. The caller uses the length only
    // when a character is returned.
    if (at + *length > bytes.size()) return std::nullopt;
    std::optional<std::string> text = decode(bytes.substr(at, *length));
    if (!text) return std::nullopt;
    std::size_t pos = 0;
    const std::optional<char32_t> c = kit::utf8::next(*text, pos);
    // The decoder's text must be exactly one character, with nothing after it.
    if (!c || pos != text->size() || !isShownCharacter(*c)) return std::nullopt;
    return text;
}

char32_t foldedCapital(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;                // full-width Latin
    if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return c - 0x20;  // Greek (final sigma has no capital of its own)
    if (c >= 0x0430 && c <= 0x044F) return c - 0x20;                // Cyrillic
    if (c >= 0x0450 && c <= 0x045F) return c - 0x50;                // Cyrillic ѐ-џ, ё among them
    if (c >= 0x2170 && c <= 0x217F) return c - 0x10;                // small Roman numerals
    return c;
}

}  // namespace

std::string readableName(std::string_view bytes, const CharacterDecoder& decode) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            // The percent sign is escaped too, so that one in the result always begins an escape:
            // an undecodable byte 0x81 gives %81, while the three characters %81 give %2581.
            if (isControl(byte) || byte == '%')
                appendHex(out, byte);
            else
                out += static_cast<char>(byte);
            ++at;
            continue;
        }
        std::size_t length = 1;
        if (const std::optional<std::string> text = decodedCharacter(bytes, at, &length, decode)) {
            out += *text;
            at += length;
        } else {
            appendHex(out, byte);  // the byte after it is looked at on its own
            ++at;
        }
    }
    return out;
}

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || !kit::utf8::isValid(name)) return false;
    for (const char c : name)
        if (isControl(static_cast<unsigned char>(c)) || kReservedCharacters.find(c) != std::string_view::npos)
            return false;
    // Windows drops a trailing dot or space, so such a name would reach a different file.
    if (name.back() == '.' || name.back() == ' ') return false;
    return !kit::isDeviceName(name);
}

std::string dataEntryFileName(std::string_view formedName, const CharacterDecoder& decode) {
    // dataEntries skips names whose first byte is 0, so a formed name is empty when the first byte
    // is a space: this is that space, escaped.
    if (formedName.empty()) return "%20";
    std::string name;
    for (const char c : readableName(formedName, decode)) {
        if (kReservedCharacters.find(c) != std::string_view::npos)
            appendHex(name, static_cast<unsigned char>(c));
        else
            name += c;
    }
    // The name can't be empty here, as each byte read adds output. "AB." becomes "AB%2E".
    if (name.back() == '.' || name.back() == ' ') {
        const auto last = static_cast<unsigned char>(name.back());
        name.pop_back();
        appendHex(name, last);
    }
    // Escaping the first letter is enough to break the match: CON becomes %43ON.
    if (kit::isDeviceName(name)) {
        const auto first = static_cast<unsigned char>(name.front());  // ASCII: every device name is
        std::string escaped;
        appendHex(escaped, first);
        name = escaped + name.substr(1);
    }
    return name;
}

// Two names with the same key count as one file: "Abc." and "ABC" both give "ABC". The key is for
// comparison and is never used as a file name.
std::string nameKey(std::string_view name) {
    std::string key;
    for (std::size_t pos = 0; pos < name.size();) {
        if (const std::optional<char32_t> c = kit::utf8::next(name, pos)) {
            kit::utf8::append(key, foldedCapital(*c));
        } else {
            key += name[pos];  // not UTF-8: the byte as it is
            ++pos;
        }
    }
    while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
    return key;
}

// The result keeps the order and length of the input, and an earlier name keeps its form. Suffixed
// names are checked against the taken keys as well: "A", "A", "A~1" give "A", "A~1", "A~1~1".
std::vector<std::string> uniqueNames(const std::vector<std::string>& names) {
    std::vector<std::string> unique;
    unique.reserve(names.size());
    std::set<std::string> taken;
    for (const std::string& name : names) {
        std::string candidate = name;
        // Each earlier name takes one key at most, so this ends within
        // names.size() steps.
        for (std::size_t suffix = 1; taken.count(nameKey(candidate)) != 0; ++suffix)
            candidate = name + "~" + std::to_string(suffix);
        taken.insert(nameKey(candidate));
        unique.push_back(std::move(candidate));
    }
    return unique;
}

std::string diskFolderName(int disk) {
    char text[16];
    std::snprintf(text, sizeof text, "disk%02d", disk);
    return text;
}

// Names need to differ only within their own disk's folder, so the suffixes are settled before the
// folder is added. Result i belongs to formed name i.
std::vector<std::string> dataEntryFiles(int disk, const std::vector<std::string>& formedNames,
                                        const CharacterDecoder& decode) {
    std::vector<std::string> names;
    names.reserve(formedNames.size());
    for (const std::string& formed : formedNames) names.push_back(dataEntryFileName(formed, decode));
    std::vector<std::string> files = uniqueNames(names);
    const std::string folder = diskFolderName(disk) + "/";
    for (std::string& file : files) file.insert(0, folder);
    return files;
}

// The index is written in at least two lower-case hex digits: 10 gives file_0a.bin.
std::string programEntryFileName(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "file_%.2x.bin", static_cast<unsigned>(index));
    return text;
}

std::string programEntryFile(int index) { return diskFolderName(0) + "/" + programEntryFileName(index); }

}  // namespace ardane
