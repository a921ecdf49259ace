// lzcorpus PACKED PLAIN [MIB]: writes a corpus of MIB mebibytes (64 when
// not given) to PLAIN and the same packed as an lzfile input to PACKED, by
// the kit's packer (Fast: the corpus is large).
//
// Recipe: stretches of 64 KiB to 1 MiB, taken in turn from three kinds,
// until the size is reached:
//   text      words drawn from a small vocabulary, lines of 60-80 bytes
//   records   32-byte binary records with counters and a few changing
//             fields, the way game data tables look
//   random    pseudo-random bytes, which the packer stores as literals
// in the proportions 5 : 3 : 2. Everything is seeded: the corpus is the
// same on every run.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "files.h"
#include "lzssfixtures.h"

namespace {

struct Random {
    std::uint32_t x;
    std::uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

void text(fixtures::Bytes& out, std::size_t size, Random& r) {
    static const char* words[] = {"the", "castle", "of", "ardane", "hero", "sword", "magic", "and", "a",
                                  "dragon", "sleeps", "beneath", "northern", "mountains", "gold", "to",
                                  "king", "said", "went", "into", "dark", "forest", "light", "was"};
    const std::size_t end = out.size() + size;
    std::size_t line = 0;
    while (out.size() < end) {
        // Lower words are more common.
        const std::uint32_t a = r.next() % 24, b = r.next() % 24;
        const std::string w = words[a < b ? a : b];
        out.insert(out.end(), w.begin(), w.end());
        line += w.size() + 1;
        if (line > 60 + r.next() % 20) {
            out.push_back('\r');
            out.push_back('\n');
            line = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(end);
}

void records(fixtures::Bytes& out, std::size_t size, Random& r) {
    const std::size_t end = out.size() + size;
    for (std::uint32_t n = 0; out.size() < end; ++n) {
        std::uint8_t rec[32] = {};
        rec[0] = static_cast<std::uint8_t>(n);
        rec[1] = static_cast<std::uint8_t>(n >> 8);
        rec[4] = static_cast<std::uint8_t>(n % 7);
        rec[8] = static_cast<std::uint8_t>(r.next() % 4);
        for (int i = 16; i < 24; ++i) rec[i] = static_cast<std::uint8_t>(0x40 + (n / 16) % 8);
        rec[30] = 0xFF;
        out.insert(out.end(), rec, rec + 32);
    }
    out.resize(end);
}

void noise(fixtures::Bytes& out, std::size_t size, Random& r) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(r.next() >> 24));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lzcorpus PACKED PLAIN [MIB]\n");
        return 2;
    }
    try {
        const std::size_t size = static_cast<std::size_t>(argc > 3 ? std::atoi(argv[3]) : 64) << 20;
        Random r{2007};
        fixtures::Bytes plain;
        plain.reserve(size + (1 << 20));
        for (unsigned turn = 0; plain.size() < size; ++turn) {
            const std::size_t stretch = (64u << 10) + r.next() % (960u << 10);
            const unsigned kind = turn % 10;
            if (kind < 5)
                text(plain, stretch, r);
            else if (kind < 8)
                records(plain, stretch, r);
            else
                noise(plain, stretch, r);
        }
        plain.resize(size);
        fixtures::writeFile(argv[2], plain);
        fixtures::writeFile(argv[1], fixtures::packFile(plain, LzssPacker::Mode::Fast));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzcorpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
