/*
 * Prefixes LZSS streams with the size of the unpacked data; packFile and packArchive share that
 * step and differ in the Ending they hand the packer.
 */
#include "packedfiles.h"

#include "bytes.h"

namespace fixtures {

namespace {

Bytes packedFile(const Bytes& data, LzssPacker packer) {
    return withSizeField(static_cast<std::uint32_t>(data.size()), packer.pack(data));
}

}  // namespace

Bytes withSizeField(std::uint32_t originalSize, const Bytes& stream) {
    Bytes out(4);
    kit::putLe32(out.data(), originalSize);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes packFile(const Bytes& data, LzssPacker::Mode mode) {
    return packedFile(data, LzssPacker(mode, {}, LzssPacker::Ending::WholeGroup));
}

Bytes packArchive(const std::vector<Bytes>& pieces, LzssPacker::Mode mode) {
    Bytes out;
    for (const auto& piece : pieces) {
        // Pieces are packed independently and joined without a table or padding; an empty one
        // still adds its four-byte size field.
        const Bytes packed = packedFile(piece, LzssPacker(mode, {}, LzssPacker::Ending::AnyGroup));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace fixtures
