#include "lzssfixtures.h"

#include <stdexcept>

#include "bytes.h"

namespace fixtures {

namespace {

constexpr std::size_t kWindowSize = 4096;

Bytes packedFile(const Bytes& data, LzssPacker packer) {
    return withSizeField(static_cast<std::uint32_t>(data.size()), packer.pack(data));
}

}  // namespace

void LzssStreamWriter::literal(std::uint8_t byte) {
    if (itemsInGroup == 8) {
        flagAt = out.size();
        out.push_back(0);
        itemsInGroup = 0;
    }
    out[flagAt] |= static_cast<std::uint8_t>(1 << itemsInGroup++);
    out.push_back(byte);
}

void LzssStreamWriter::pair(std::uint16_t position, int length) {
    if (position >= kWindowSize || length < 3 || length > 18) throw std::invalid_argument("no such pair");
    if (itemsInGroup == 8) {
        flagAt = out.size();
        out.push_back(0);
        itemsInGroup = 0;
    }
    ++itemsInGroup;
    out.push_back(static_cast<std::uint8_t>(position));
    out.push_back(static_cast<std::uint8_t>((position >> 8) << 4 | (length - 3)));
}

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
        const Bytes packed = packedFile(piece, LzssPacker(mode, {}, LzssPacker::Ending::AnyGroup));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace fixtures
