// The file-level patch, read and its deltas applied, and made. Input: byte
// 0 the mode (its low two bits), then:
//   0, 3  a patch file, read as it is (readPatch)
//   1     a patch body, put behind a true header, so that the body's
//         reader is what is tried
//   2     u16 n, then n bytes of an original file and the edited file:
//         a patch of two records made from them, written and read back
// A body that reads must write back as the same bytes; each record's delta
// applied to an original of its recorded size (made from the record)
// gives a file of the recorded edited size or a refusal, within the limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "filedelta.h"
#include "fuzzsupport.h"
#include "patchfile.h"
#include "testcrc32.h"

namespace {

using patch::Bytes;

constexpr std::uint64_t kLimit = 1u << 20;
const patch::Crc32 kCrc = [](std::span<const std::uint8_t> b) { return patchtest::crc32(b); };

void checkRead(const patch::FilePatch& model, std::span<const std::uint8_t> body) {
    const auto again = patch::writeBody(model);
    if (!again.ok()) fuzzing::finding("a body that reads cannot be written: " + again.error);
    if (!std::equal(again.value->begin(), again.value->end(), body.begin(), body.end()))
        fuzzing::finding("a body that reads writes back as other bytes");
    for (const patch::FileRecord& f : model.files) {
        if (f.original.size > (1u << 16)) continue;
        Bytes original(static_cast<std::size_t>(f.original.size));
        for (std::size_t k = 0; k < original.size(); ++k) original[k] = static_cast<std::uint8_t>(k * 7 + f.entry);
        const auto edited = patch::applyFileDelta(f.delta, original, kLimit);
        if (edited.ok() && edited.value->size() != f.editedSize) fuzzing::finding("a delta makes another size");
        if (!edited.ok() && f.editedSize <= kLimit && edited.error.empty())
            fuzzing::finding("a refusal without a reason");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned mode = data[0] & 3;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (mode == 2) {
        if (rest.size() < 2) return 0;
        const std::size_t n = std::min<std::size_t>(rest[0] | rest[1] << 8, rest.size() - 2);
        const Bytes original(rest.begin() + 2, rest.begin() + 2 + n);
        const Bytes edited(rest.begin() + 2 + n, rest.end());
        patch::FilePatch model;
        model.title = "fuzz";
        for (int k = 0; k < 2; ++k) {
            patch::FileRecord f;
            f.entry = static_cast<std::uint16_t>(k);
            f.name = {'F', static_cast<std::uint8_t>('0' + k)};
            if (k == 0) {
                f.before = patch::DataPlace{1, 2, static_cast<std::uint32_t>(n)};
                f.after = patch::DataPlace{3, 4, static_cast<std::uint32_t>(edited.size())};
            } else {
                f.before = patch::ProgramPlace{5, 6};
                f.after = patch::ProgramPlace{7, 8};
            }
            const Bytes& from = k == 0 ? original : edited;
            const Bytes& to = k == 0 ? edited : original;
            f.original.size = from.size();
            f.editedSize = to.size();
            f.delta = *patch::encodeFileDelta(from, to).value;
            model.files.push_back(f);
        }
        const auto bytes = patch::writePatch(model, kCrc);
        if (!bytes.ok()) fuzzing::finding("writePatch fails: " + bytes.error);
        const auto read = patch::readPatch(*bytes.value, kCrc);
        if (!read.ok() || !(*read.value == model)) fuzzing::finding("a written patch does not read back as itself");
        for (int k = 0; k < 2; ++k) {
            const auto made = patch::applyFileDelta(model.files[k].delta, k == 0 ? original : edited, kLimit);
            if (!made.ok() || *made.value != (k == 0 ? edited : original))
                fuzzing::finding("a delta does not make its file");
        }
        return 0;
    }
    if (mode == 1) {
        Bytes framed = patch::writeHeader({patch::kPatchVersion, patch::Storage::Plain,
                                           static_cast<std::uint32_t>(rest.size()), patchtest::crc32(rest)});
        framed.insert(framed.end(), rest.begin(), rest.end());
        const auto read = patch::readPatch(framed, kCrc);
        if (read.ok()) {
            checkRead(*read.value, rest);
        } else if (read.error.empty()) {
            fuzzing::finding("a refusal without a reason");
        }
        return 0;
    }
    const auto read = patch::readPatch(rest, kCrc);
    if (read.ok()) checkRead(*read.value, rest.subspan(patch::kHeaderSize));
    return 0;
}
