// The web page's module: the cores over the bytes the page hands in, and
// their results handed back as text (JSON) or bytes. The page holds one
// image at a time; every call answers into one result buffer, which stays
// valid until the next call (kit_result, kit_result_size).
//
// Hashes are the page's (hash-wasm): the module asks for them through
// kit_js_crc32, which the page defines before it calls in.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "bps.h"
#include "d88container.h"
#include "d88source.h"
#include "patchfile.h"

namespace {

std::vector<std::uint8_t> image;
std::string imageName;
std::vector<std::uint8_t> result;
double value = 0;
std::vector<std::uint8_t> patched;

void answer(std::span<const std::uint8_t> bytes) { result.assign(bytes.begin(), bytes.end()); }
void answer(const std::string& text) { result.assign(text.begin(), text.end()); }

}  // namespace

EM_JS(std::uint32_t, kit_js_crc32, (const std::uint8_t* bytes, std::size_t size), {
    return Module.kitCrc32(HEAPU8.subarray(bytes, bytes + size));
});

extern "C" {

// Takes the image: the module keeps its own copy of `size` bytes at
// `bytes`, and `name` (UTF-8) as the path its listing shows. 1 when the
// kit reads it as an image; 0 and the reason as the result when not.
EMSCRIPTEN_KEEPALIVE int kit_open(const std::uint8_t* bytes, std::size_t size, const char* name) {
    image.assign(bytes, bytes + size);
    imageName = name;
    answer(std::string("the image reader over bytes is not in a core yet"));
    return 0;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* kit_result() { return result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kit_result_size() { return result.size(); }
EMSCRIPTEN_KEEPALIVE double kit_value() { return value; }

// The structure `ardane info --json` gives, as its text.
EMSCRIPTEN_KEEPALIVE int kit_info() { return 0; }
// The map of each disk: its tracks' cells, each sector's state as info
// maps it with its ID, size, status and the file it belongs to.
EMSCRIPTEN_KEEPALIVE int kit_map() { return 0; }
// The listing `ardane list --json` gives, as its text.
EMSCRIPTEN_KEEPALIVE int kit_listing() { return 0; }
// The bytes extract writes for entry `entry` of the listing's disk `disk`
// (their places in the listing).
EMSCRIPTEN_KEEPALIVE int kit_entry(int, int) { return 0; }

// What a patch needs before it is checked: 2 when its body is stored as a
// zlib stream, the stream as the result and the plain body's size as the
// value, for the page to inflate; 1 when nothing is to be inflated; 0 and
// the reason when the bytes are no patch the kit reads.
EMSCRIPTEN_KEEPALIVE int kit_patch_body(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> patchBytes(bytes, size);
    if (patch::patchKind(patchBytes) != patch::PatchKind::FilePatch) return 1;
    auto header = patch::readHeader(patchBytes);
    if (!header.ok()) {
        answer(header.error);
        return 0;
    }
    if (header.value->storage != patch::Storage::Zlib) return 1;
    answer(patchBytes.subspan(patch::kHeaderSize));
    value = header.value->bodySize;
    return 2;
}

// The patch checked against the image and applied: 1 and the report in
// the CLI's words as the result, the new image kept for kit_patched; 0 and
// the refusal. `body` the plain body the page inflated, or none.
EMSCRIPTEN_KEEPALIVE int kit_patch(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* body,
                                   std::size_t bodySize, const char* newName) {
    (void)bytes;
    (void)size;
    (void)body;
    (void)bodySize;
    (void)newName;
    answer(std::string("patch apply over bytes is not in a core yet"));
    return 0;
}
// The new image of the last patch applied.
EMSCRIPTEN_KEEPALIVE int kit_patched() {
    answer(patched);
    return 1;
}

}  // extern "C"
