// lzpack [--runs N] [--only classic|smallest|fast] FILE: packs FILE with the
// classic 1989 encoder (tests/support), the packer's Smallest mode and its
// Fast mode, and prints side by side the input size, each packed size and
// its ratio to the classic one, MB/s (10^6 bytes of input a second) and the
// time (the best of N runs, 3 when not given), with the packer's forced
// commits; every stream is decoded again, under both stop rules, and
// compared with the input (exit code 1 when one does not decode back).
// --only packs with one encoder, once, and does nothing else, so that the
// peak memory measured from outside (bench/lzpack.sh) is the input's, the
// stream's and the packer's own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "classicencoder.h"
#include "lzssdecoder.h"
#include "lzsspacker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Encoder {
    const char* name;
    int mode;  // -1 classic, else an LzssPacker::Mode
};

const Encoder kEncoders[] = {
    {"classic", -1},
    {"smallest", static_cast<int>(LzssPacker::Mode::Smallest)},
    {"fast", static_cast<int>(LzssPacker::Mode::Fast)},
};

struct Run {
    Bytes stream;
    double seconds = 0;
    std::uint64_t forced = 0;
    std::uint64_t apart = 0;
    bool whole = false;
};

Run packOnce(const Encoder& encoder, const Bytes& data) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    if (encoder.mode < 0) {
        run.stream = fixtures::classicEncode(data);
    } else {
        LzssPacker packer(static_cast<LzssPacker::Mode>(encoder.mode));
        run.stream = packer.pack(data);
        run.forced = packer.lastStats().forcedCommits;
        run.apart = packer.lastStats().longestStretch;
        run.whole = packer.lastStats().wholeLastGroup;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// Both stop rules: decodeToEnd given the stream's length gives exactly the
// data; decodePiece, with a byte behind the stream, takes exactly the stream.
bool decodesBack(const Bytes& data, const Bytes& stream) {
    const auto size = static_cast<std::uint32_t>(data.size());
    LzssDecoder decoder;
    Bytes out;
    const LzssDecoder::Result toEnd = decoder.decodeToEnd(stream, size, out);
    if (out != data || toEnd.consumed != stream.size()) return false;
    Bytes behind = stream;
    behind.push_back(0xFF);
    out.clear();
    const LzssDecoder::Result piece = decoder.decodePiece(behind, size, out);
    return out == data && piece.consumed == stream.size();
}

// The file's bytes, read into a buffer of just their size.
Bytes readWhole(const char* name) {
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error(std::string("cannot read ") + name);
    Bytes data(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) throw std::runtime_error(std::string("cannot read ") + name);
    return data;
}

int usage() {
    std::fprintf(stderr, "usage: lzpack [--runs N] [--only classic|smallest|fast] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    const char* only = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (!file) {
            file = argv[i];
        } else {
            return usage();
        }
    }
    if (!file || runs < 1) return usage();
    try {
        const Bytes data = readWhole(file);
        if (only) {
            for (const Encoder& encoder : kEncoders) {
                if (std::strcmp(encoder.name, only) != 0) continue;
                const Run run = packOnce(encoder, data);
                std::printf("%s: %zu -> %zu bytes in %.2f s\n", encoder.name, data.size(), run.stream.size(),
                            run.seconds);
                return 0;
            }
            return usage();
        }
        std::printf("input: %s, %zu bytes; best of %d runs\n", file, data.size(), runs);
        std::printf("%-9s %14s %10s %9s %9s %7s %9s %6s  %s\n", "encoder", "packed bytes", "vs classic", "MB/s",
                    "time s", "forced", "apart", "whole", "decoded");
        std::size_t classicSize = 0;
        double classicSeconds = 0;
        bool allBack = true;
        for (const Encoder& encoder : kEncoders) {
            Run best;
            for (int r = 0; r < runs; ++r) {
                Run run = packOnce(encoder, data);
                if (r == 0 || run.seconds < best.seconds) best = std::move(run);
            }
            if (encoder.mode < 0) {
                classicSize = best.stream.size();
                classicSeconds = best.seconds;
            }
            const bool back = decodesBack(data, best.stream);
            allBack = allBack && back;
            const std::string forced = encoder.mode < 0 ? "-" : std::to_string(best.forced);
            const std::string apart = encoder.mode < 0 ? "-" : std::to_string(best.apart);
            const char* whole = encoder.mode < 0 ? "-" : best.whole ? "yes" : "no";
            std::printf("%-9s %14zu %9.2f%% %9.2f %9.3f %7s %9s %6s  %s", encoder.name, best.stream.size(),
                        classicSize ? 100.0 * static_cast<double>(best.stream.size()) / static_cast<double>(classicSize)
                                    : 100.0,
                        static_cast<double>(data.size()) / best.seconds / 1e6, best.seconds, forced.c_str(),
                        apart.c_str(), whole, back ? "ok" : "FAILED");
            if (encoder.mode >= 0) std::printf("  (%.1fx the classic's speed)", classicSeconds / best.seconds);
            std::printf("\n");
        }
        return allBack ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzpack: %s\n", e.what());
        return 1;
    }
}
