// patchbench [--runs N] [SIZE]: the patch core on an image-sized buffer
// (SIZE bytes, 1,638,400 when not given, of image-like sectors) cut into
// 64 files, a few of which a translation edits: replaced text, longer and
// shorter text, an inserted stretch, a patched byte. For the file-level
// patch (a delta per changed file, the container written and read back,
// each delta applied) and for a BPS of the whole image: the time to make
// and to apply (the best of N runs, 5 when not given) and the patch's size,
// plain and, where zlib is at hand, as its compressed body would be.
// Every patch is applied and compared (exit code 1 when one does not give
// its target).
//
// patchbench --anatomy FILE.ardp FILE.bps: what a file-level patch and a
// BPS of the same edit are made of, byte by byte (bench/ardane_patch.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if KIT_BENCH_ZLIB
#include <zlib.h>
#endif

#include "actions.h"
#include "bps.h"
#include "editcases.h"
#include "filedelta.h"
#include "patchfile.h"
#include "testcrc32.h"

namespace {

using patchtest::Bytes;

using patchtest::crc32;
const patch::Crc32 kCrc = crc32;

constexpr std::size_t kFiles = 64;

struct Image {
    Bytes bytes;
    std::vector<Bytes> files;  // the image cut at equal sizes
};

Image cut(Bytes bytes) {
    Image image{std::move(bytes), {}};
    const std::size_t each = image.bytes.size() / kFiles;
    for (std::size_t k = 0; k < kFiles; ++k) {
        const auto from = image.bytes.begin() + k * each;
        image.files.emplace_back(from, k + 1 == kFiles ? image.bytes.end() : from + each);
    }
    return image;
}

// The translation: five files edited in stretches, their files laid end to
// end again, so that later files move as the BPS sees them.
Image translate(const Image& original) {
    const Bytes text = patchtest::randomBytes(4000, 77);
    const auto piece = [&](std::size_t from, std::size_t n) {
        return Bytes(text.begin() + from, text.begin() + from + n);
    };
    std::vector<Bytes> files = original.files;
    files[3] = patchtest::applyEdits(files[3], {{1000, 200, piece(0, 200)}, {9000, 120, piece(200, 180)}});
    files[10] = patchtest::applyEdits(files[10], {{500, 300, piece(400, 450)}, {20000, 64, piece(900, 30)}});
    files[17] = patchtest::applyEdits(files[17], {{12000, 0, piece(1000, 1500)}});
    files[40] = patchtest::applyEdits(files[40], {{7777, 1, {0xC9}}});
    files[63] = patchtest::applyEdits(files[63], {{100, 2000, piece(2500, 1400)}});
    Image edited;
    for (const Bytes& f : files) edited.bytes.insert(edited.bytes.end(), f.begin(), f.end());
    edited.files = std::move(files);
    return edited;
}

template <class F>
double bestOf(int runs, F&& f) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::string compressedSize(const Bytes& bytes) {
#if KIT_BENCH_ZLIB
    uLongf size = compressBound(bytes.size());
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), bytes.size(), 9) != Z_OK) return "?";
    return std::to_string(size);
#else
    (void)bytes;
    return "-";
#endif
}

patch::Stamp stampOf(const Bytes& b) { return {b.size(), crc32(b), {}}; }

Bytes makeFilePatch(const Image& original, const Image& edited) {
    patch::FilePatch model;
    model.title = "bench";
    model.originalImage = stampOf(original.bytes);
    model.editedImage = stampOf(edited.bytes);
    for (std::size_t k = 0; k < kFiles; ++k) {
        if (original.files[k] == edited.files[k]) continue;
        patch::FileRecord f;
        f.entry = static_cast<std::uint16_t>(k);
        f.name = {'F', static_cast<std::uint8_t>('0' + k / 10), static_cast<std::uint8_t>('0' + k % 10)};
        f.before = patch::DataPlace{0, 0, static_cast<std::uint32_t>(original.files[k].size())};
        f.after = patch::DataPlace{0, 0, static_cast<std::uint32_t>(edited.files[k].size())};
        f.original = stampOf(original.files[k]);
        f.editedSize = edited.files[k].size();
        f.editedCrc32 = crc32(edited.files[k]);
        f.delta = *patch::encodeFileDelta(original.files[k], edited.files[k]).value;
        model.files.push_back(std::move(f));
    }
    return *patch::writePatch(model, kCrc).value;
}

// Every changed file made from its record; false when one differs.
bool applyFilePatch(const Bytes& bytes, const Image& original, const Image& edited) {
    const auto model = patch::readPatch(bytes, kCrc);
    if (!model.ok()) return false;
    for (const patch::FileRecord& f : model.value->files) {
        const Bytes& from = original.files[f.entry];
        if (crc32(from) != f.original.crc32) return false;
        const auto made = patch::applyFileDelta(f.delta, from, original.bytes.size() * 2);
        if (!made.ok() || *made.value != edited.files[f.entry] || crc32(*made.value) != f.editedCrc32) return false;
    }
    return true;
}

// The bytes of a run of actions: the new bytes that its TargetReads carry
// and the actions' own numbers.
struct ActionBytes {
    Bytes literal;
    std::size_t numbers = 0;
};

bool splitActions(std::span<const std::uint8_t> actions, ActionBytes& out) {
    patch::ByteReader in(actions);
    while (!in.atEnd()) {
        const std::size_t start = in.position();
        std::uint64_t data = 0;
        bool tooLarge = false;
        if (!in.number(data, tooLarge)) return false;
        const auto kind = static_cast<patch::Action>(data & 3);
        if (kind == patch::Action::TargetRead) {
            std::span<const std::uint8_t> literal;
            if (!in.take(static_cast<std::size_t>((data >> 2) + 1), literal)) return false;
            out.literal.insert(out.literal.end(), literal.begin(), literal.end());
            out.numbers += in.position() - start - literal.size();
            continue;
        }
        std::uint64_t offset = 0;
        if (kind != patch::Action::SourceRead && !in.number(offset, tooLarge)) return false;
        out.numbers += in.position() - start;
    }
    return true;
}

Bytes readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putStampHashes(Bytes& out, const patch::Stamp& stamp) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(stamp.crc32 >> (8 * k)));
    out.insert(out.end(), stamp.sha1.begin(), stamp.sha1.end());
}

int anatomy(const char* filePatchPath, const char* bpsPath) {
    const Bytes file = readFile(filePatchPath);
    const Bytes bps = readFile(bpsPath);
    const auto header = patch::readHeader(file);
    if (!header.ok()) {
        std::fprintf(stderr, "patchbench: %s: %s\n", filePatchPath, header.error.c_str());
        return 1;
    }
    Bytes body(header.value->bodySize);
#if KIT_BENCH_ZLIB
    if (header.value->storage == patch::Storage::Zlib) {
        uLongf size = body.size();
        if (uncompress(body.data(), &size, file.data() + patch::kHeaderSize, file.size() - patch::kHeaderSize) !=
                Z_OK ||
            size != body.size()) {
            std::fprintf(stderr, "patchbench: %s: the body does not inflate\n", filePatchPath);
            return 1;
        }
    } else
#else
    if (header.value->storage == patch::Storage::Zlib) {
        std::fprintf(stderr, "patchbench: built without zlib, %s cannot be inflated\n", filePatchPath);
        return 1;
    } else
#endif
        body.assign(file.begin() + std::min(file.size(), patch::kHeaderSize), file.end());
    const auto model = patch::readBody(body);
    const auto bpsModel = patch::readBps(bps);
    if (!model.ok() || !bpsModel.ok()) {
        std::fprintf(stderr, "patchbench: %s\n", (model.ok() ? bpsModel.error : model.error).c_str());
        return 1;
    }
    // The hashes, which nothing shrinks: the images' CRC32s and SHA-1s,
    // each file's original CRC32 and SHA-1 and its edited CRC32.
    Bytes hashes;
    putStampHashes(hashes, model.value->originalImage);
    putStampHashes(hashes, model.value->editedImage);
    ActionBytes fileActions;
    for (const patch::FileRecord& f : model.value->files) {
        putStampHashes(hashes, f.original);
        for (int k = 0; k < 4; ++k) hashes.push_back(static_cast<std::uint8_t>(f.editedCrc32 >> (8 * k)));
        if (!splitActions(std::span<const std::uint8_t>(f.delta).subspan(patch::numberLength(f.editedSize)),
                          fileActions)) {
            std::fprintf(stderr, "patchbench: a file delta does not parse\n");
            return 1;
        }
    }
    ActionBytes bpsActions;
    if (!splitActions(bpsModel.value->actions, bpsActions)) {
        std::fprintf(stderr, "patchbench: the BPS's actions do not parse\n");
        return 1;
    }
    const std::size_t records = model.value->files.size();
    const std::size_t other = body.size() - hashes.size() - fileActions.literal.size() - fileActions.numbers;
    // Before the records: the title's and the notes' lengths and bytes, the
    // images' sizes, the file count.
    const std::size_t head = 4 + model.value->title.size() + 4 + model.value->notes.size() + 8 + 8 + 4;
    std::printf("file-level body:  %8zu bytes plain: %zu new bytes, %zu of actions, %zu of hashes (%zu a file),"
                " %zu of other fields (%zu a file)\n",
                body.size(), fileActions.literal.size(), fileActions.numbers, hashes.size(),
                records ? (hashes.size() - 48) / records : 0, other, records ? (other - head) / records : 0);
    std::printf("  zlib -9:        %8zu bytes (the whole body), its new bytes alone %s, its hashes alone %s\n",
                file.size() - patch::kHeaderSize, compressedSize(fileActions.literal).c_str(),
                compressedSize(hashes).c_str());
    std::printf("BPS:              %8zu bytes: %zu new bytes, %zu of actions, %zu of header and CRC32s\n",
                bps.size(), bpsActions.literal.size(), bpsActions.numbers,
                bps.size() - bpsActions.literal.size() - bpsActions.numbers);
    // No file-level patch with these records can be smaller than its new
    // bytes compressed on their own and its hashes.
    const std::string newBytes = compressedSize(fileActions.literal);
    const std::size_t floor =
        (newBytes == "-" || newBytes == "?" ? fileActions.literal.size() : std::stoul(newBytes)) + hashes.size();
    std::printf("floor:            %8zu bytes, the file-level patch's new bytes under zlib and its hashes (%.2f x the"
                " BPS)\n",
                floor, static_cast<double>(floor) / static_cast<double>(bps.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--anatomy") == 0) return anatomy(argv[2], argv[3]);
    int runs = 5;
    std::size_t size = 1638400;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc)
            runs = std::atoi(argv[++k]);
        else
            size = std::strtoull(argv[k], nullptr, 10);
    }
    if (runs < 1 || size < kFiles * 24576) {
        std::fprintf(stderr, "usage: patchbench [--runs N] [SIZE of at least %zu]\n", kFiles * 24576);
        return 2;
    }
    const Image original = cut(patchtest::imageLike(size, 2027));
    const Image edited = translate(original);
    std::size_t changed = 0;
    for (std::size_t k = 0; k < kFiles; ++k) changed += original.files[k] != edited.files[k];
    std::printf("image %zu bytes, edited %zu bytes, %zu of %zu files changed; best of %d\n", original.bytes.size(),
                edited.bytes.size(), changed, kFiles, runs);
    std::printf("%-12s %10s %12s %10s %10s\n", "kind", "patch B", "zlib -9 B", "make ms", "apply ms");

    Bytes filePatch;
    const double fileMake = bestOf(runs, [&] { filePatch = makeFilePatch(original, edited); });
    bool fileOk = true;
    const double fileApply = bestOf(runs, [&] { fileOk = fileOk && applyFilePatch(filePatch, original, edited); });
    const Bytes body(filePatch.begin() + patch::kHeaderSize, filePatch.end());
    std::printf("%-12s %10zu %12s %10.2f %10.2f\n", "file-level", filePatch.size(),
                (compressedSize(body) + " +14").c_str(), 1000 * fileMake, 1000 * fileApply);

    Bytes bps;
    const double bpsMake = bestOf(runs, [&] { bps = *patch::encodeBps(original.bytes, edited.bytes, kCrc).value; });
    bool bpsOk = true;
    const double bpsApply = bestOf(runs, [&] {
        const auto made = patch::applyBps(bps, original.bytes, original.bytes.size() * 2, kCrc);
        bpsOk = bpsOk && made.ok() && *made.value == edited.bytes;
    });
    std::printf("%-12s %10zu %12s %10.2f %10.2f\n", "bps", bps.size(), compressedSize(bps).c_str(), 1000 * bpsMake,
                1000 * bpsApply);
    if (!fileOk || !bpsOk) {
        std::fprintf(stderr, "patchbench: a patch does not give its target\n");
        return 1;
    }
    return 0;
}
