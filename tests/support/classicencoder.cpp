#include "classicencoder.h"

#include <array>
#include <memory>

namespace fixtures {

namespace {

constexpr int N = 4096;          // ring size
constexpr int F = 18;            // lookahead, the longest match
constexpr int kThreshold = 2;    // a match this long or shorter is sent as a literal
constexpr int kNil = N;          // no node

// The ring and its trees. Node r stands for the F bytes from ring[r]; the
// roots of the 256 trees are the right sons of N + 1 + first byte. The
// first F - 1 ring bytes are repeated behind its end, so that a key never
// wraps.
class Ring {
public:
    std::array<std::uint8_t, N + F - 1> text{};
    int matchPosition = 0;
    int matchLength = 0;

    Ring() {
        for (int i = N + 1; i <= N + 256; ++i) rson[i] = kNil;
        for (int i = 0; i < N; ++i) dad[i] = kNil;
    }

    // Puts node r in its tree; matchPosition and matchLength get the
    // longest match of its key among the nodes passed. A node whose key is
    // the same is replaced by r, being older.
    void insertNode(int r) {
        int cmp = 1;
        const std::uint8_t* key = &text[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = kNil;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != kNil) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != kNil) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - text[p + i]) != 0) break;
            if (i > matchLength) {
                matchPosition = p;
                if ((matchLength = i) >= F) break;
            }
        }
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = kNil;
    }

    // Takes node p out of its tree.
    void deleteNode(int p) {
        if (dad[p] == kNil) return;
        int q;
        if (rson[p] == kNil) {
            q = lson[p];
        } else if (lson[p] == kNil) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != kNil) {
                do q = rson[q];
                while (rson[q] != kNil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = kNil;
    }

private:
    std::array<int, N + 1> lson{};
    std::array<int, N + 257> rson{};
    std::array<int, N + 1> dad{};
};

}  // namespace

Bytes classicEncode(const Bytes& data) {
    Bytes out;
    if (data.empty()) return out;
    const auto ring = std::make_unique<Ring>();  // about 50 KB
    std::uint8_t code[17] = {0};  // a group: its flag byte and up to eight items
    int codePtr = 1;
    unsigned mask = 1;
    std::size_t next = 0;  // the next input byte to read
    int s = 0;
    int r = N - F;
    int len = 0;
    for (; len < F && next < data.size(); ++len) ring->text[r + len] = data[next++];
    for (int i = 1; i <= F; ++i) ring->insertNode(r - i);
    ring->insertNode(r);
    do {
        if (ring->matchLength > len) ring->matchLength = len;
        if (ring->matchLength <= kThreshold) {
            ring->matchLength = 1;
            code[0] |= mask;
            code[codePtr++] = ring->text[r];
        } else {
            code[codePtr++] = static_cast<std::uint8_t>(ring->matchPosition);
            code[codePtr++] = static_cast<std::uint8_t>(((ring->matchPosition >> 4) & 0xF0) |
                                                        (ring->matchLength - (kThreshold + 1)));
        }
        if ((mask <<= 1) == 0x100) {
            out.insert(out.end(), code, code + codePtr);
            code[0] = 0;
            codePtr = 1;
            mask = 1;
        }
        const int lastMatchLength = ring->matchLength;
        int i = 0;
        for (; i < lastMatchLength && next < data.size(); ++i) {
            const std::uint8_t c = data[next++];
            ring->deleteNode(s);
            ring->text[s] = c;
            if (s < F - 1) ring->text[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            ring->insertNode(r);
        }
        while (i++ < lastMatchLength) {
            ring->deleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) ring->insertNode(r);
        }
    } while (len > 0);
    if (codePtr > 1) out.insert(out.end(), code, code + codePtr);
    return out;
}

}  // namespace fixtures
