#include "pathops.h"

#include <cstring>

namespace pathops {

namespace {

using host::CodePage;
using host::isLeadByte;
using host::isSeparator;
using host::isUtf8Continuation;
using host::utf8Length;

std::uint8_t byteAt(const char* s, int i) { return static_cast<std::uint8_t>(s[i]); }

// Under UTF-8: the index of the lead byte of the character that the
// continuation byte at i belongs to, or -1 when it belongs to none.
int utf8CharacterStart(const char* s, int i) {
    int j = i;
    while (j > 0 && i - j < 3 && isUtf8Continuation(byteAt(s, j))) --j;
    if (isUtf8Continuation(byteAt(s, j))) return -1;
    const int length = utf8Length(byteAt(s, j));
    return length > 1 && i - j < length ? j : -1;
}

// Under code page 932: lead bytes that stand without a break from index i
// down towards index 0.
int shiftJisLeadRun(const PathConventions& conv, const char* s, int i) {
    int count = 0;
    while (i >= 0 && isLeadByte(conv, byteAt(s, i))) {
        ++count;
        --i;
    }
    return count;
}

// The first byte of the character that the byte at i starts or continues,
// when that character goes on past i (leadRunParityAt is 1).
int unfinishedCharacterStart(const PathConventions& conv, const char* s, int i) {
    if (conv.codePage == CodePage::ShiftJis) return i;
    if (isLeadByte(conv, byteAt(s, i))) return i;
    return utf8CharacterStart(s, i);
}

}  // namespace

int leadRunParityBefore(const PathConventions& conv, const char* s, int n) {
    if (n <= 0) return 0;
    if (conv.codePage == CodePage::ShiftJis) return shiftJisLeadRun(conv, s, n - 1) % 2;
    if (!isUtf8Continuation(byteAt(s, n))) return 0;
    return utf8CharacterStart(s, n) >= 0 ? 1 : 0;
}

int leadRunParityAt(const PathConventions& conv, const char* s, int i) {
    if (i < 0) return 0;
    if (conv.codePage == CodePage::ShiftJis) return shiftJisLeadRun(conv, s, i) % 2;
    const std::uint8_t c = byteAt(s, i);
    if (isLeadByte(conv, c)) return 1;
    if (!isUtf8Continuation(c)) return 0;
    const int start = utf8CharacterStart(s, i);
    return start >= 0 && i - start < utf8Length(byteAt(s, start)) - 1 ? 1 : 0;
}

bool addTrailingSeparator(const PathConventions& conv, char* s, int size) {
    const int len = static_cast<int>(std::strlen(s));
    if (len == 0) return true;
    // A bare drive (C:) stays as it is where the colon separates.
    if (len == 2 && s[1] == ':' && isSeparator(conv, ':')) return true;
    // A separator that is the trail byte of a character does not count.
    if (s[len - 1] == conv.separator && leadRunParityBefore(conv, s, len - 1) == 0) return true;
    if (len + 2 > size) return false;
    s[len] = conv.separator;
    s[len + 1] = 0;
    return true;
}

bool copyBounded(const PathConventions& conv, char* destination, const char* source, int size) {
    if (size <= 0) return false;
    int k = 0;
    while (k < size - 1 && source[k] != 0) {
        destination[k] = source[k];
        ++k;
    }
    bool whole = source[k] == 0;
    if (k > 0 && leadRunParityAt(conv, source, k - 1) == 1) {
        k = unfinishedCharacterStart(conv, source, k - 1);
        whole = false;
    }
    destination[k] = 0;
    return whole;
}

bool appendBounded(const PathConventions& conv, char* destination, const char* source, int size) {
    if (size <= 0) return false;
    int end = 0;
    while (end < size - 1 && destination[end] != 0) ++end;
    bool whole = destination[end] == 0;
    int j = 0;
    while (source[j] != 0 && end < size - 1) destination[end++] = source[j++];
    whole = whole && source[j] == 0;
    if (end > 0 && j > 0 && leadRunParityAt(conv, destination, end - 1) == 1) {
        end = unfinishedCharacterStart(conv, destination, end - 1);
        whole = false;
    }
    destination[end] = 0;
    return whole;
}

namespace {

char executableFolder[kPathCapacity];
char* executableFolderEnd = executableFolder;
bool executableFolderWhole = true;

}  // namespace

bool setExecutableFolder(const PathConventions& conv, const char* path) {
    executableFolderWhole = copyBounded(conv, executableFolder, path, kPathCapacity);
    executableFolderEnd = executableFolder + (host::fileNamePart(conv, executableFolder) - executableFolder);
    *executableFolderEnd = 0;
    return executableFolderWhole;
}

const char* executableFolderJoin(const PathConventions& conv, const char* name, bool* fits) {
    *executableFolderEnd = 0;
    const bool whole = appendBounded(conv, executableFolder, name, kPathCapacity);
    if (fits) *fits = whole && executableFolderWhole;
    return executableFolder;
}

}  // namespace pathops
