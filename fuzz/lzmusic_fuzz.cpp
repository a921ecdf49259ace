// lzmusic's piece loop, run as the program runs it on an archive in a
// scratch folder, and its piece files held against the same loop over the
// plain reference decoder: every piece file, in order, with its bytes, and
// no other file. Each input is the archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes.h"
#include "fuzzsupport.h"
#include "lzmusic.h"
#include "lzssreference.h"

namespace {

constexpr std::size_t kFileSizeLimit = 1 << 20;

std::string pieceName(int piece) {
    char name[32];
    std::snprintf(name, sizeof name, "MUSIC%02d.MLD", piece);
    return name;
}

// The pieces the archive holds, by the loop's rules: while 4 bytes or more
// are left, a size field and a piece that takes what decodePiece consumes.
std::vector<std::vector<std::uint8_t>> referencePieces(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> pieces;
    std::uint32_t left = static_cast<std::uint32_t>(size);
    std::size_t at = 0;
    while (left >= 4) {
        const std::uint32_t originalSize = kit::le32(data + at);
        at += 4;
        left -= 4;
        fuzzing::ReferenceResult r =
            fuzzing::referenceDecode(fuzzing::StopRule::Piece, data + at, size - at, left, originalSize);
        pieces.push_back(std::move(r.output));
        if (r.consumed >= left) break;
        at += r.consumed;
        left -= r.consumed;
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("lzmusic");
    (void)ready;
    scratch.enter();
    scratch.put("a.bin", data, size);
    char program[] = "lzmusic";
    char archive[] = "a.bin";
    char* argv[] = {program, archive, nullptr};
    const int exitCode = lzmusic::run(2, argv);
    if (exitCode != 0) fuzzing::finding("lzmusic failed on an archive it could read: " + std::to_string(exitCode));

    const auto pieces = referencePieces(data, size);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        (void)entry;
        ++files;
    }
    if (files != pieces.size() + 1) fuzzing::finding("lzmusic wrote another number of piece files");
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (fuzzing::readWhole(scratch.path() / pieceName(static_cast<int>(i))) != pieces[i])
            fuzzing::finding("piece file " + pieceName(static_cast<int>(i)) + " differs from the reference's");
    }
    if (fuzzing::readWhole(scratch.path() / "a.bin") != std::vector<std::uint8_t>(data, data + size))
        fuzzing::finding("lzmusic changed its archive");
    scratch.clear();
    scratch.leave();
    return 0;
}
