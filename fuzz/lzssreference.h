// A plain decoder of the LZSS stream, written from the format's rules one
// byte and one step at a time, against which the fuzz targets hold the
// kit's decoder (which decodes a group at a time into a ring of its own).
//
// Stream: groups of a flag byte and up to eight items; flag bits from bit 0
// upward, 1 = literal, 0 = pair (b0, b1): window position b0 | (b1 >> 4) <<
// 8, length (b1 & 0x0F) + 3. The 4096-byte window starts zero, its write
// position at 4078. Stop rules, C the compressed size, A the available
// count, N the original size:
//   group start    toEnd: consumed < C and produced < N; piece: consumed < A
//                  and produced < N
//   after literal  toEnd: consumed >= C; piece: produced >= N, else
//                  consumed >= A
//   inside a pair  piece: produced >= N
//   after pair     consumed >= C (A)
// Bytes past the end of the data count as consumed but produce nothing; a
// missing flag byte makes every item of its group a (missing) literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

struct ReferenceResult {
    std::vector<std::uint8_t> output;
    std::uint32_t consumed = 0;
};

enum class StopRule { ToEnd, Piece };

inline ReferenceResult referenceDecode(StopRule rule, const std::uint8_t* data, std::size_t size,
                                       std::uint32_t limit, std::uint32_t originalSize) {
    ReferenceResult r;
    std::vector<std::uint8_t> window(4096, 0);
    std::uint32_t writePos = 4078;
    std::size_t at = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : -1; };
    auto produce = [&](std::uint8_t b) {
        window[writePos] = b;
        writePos = (writePos + 1) & 4095;
        r.output.push_back(b);
    };
    auto produced = [&] { return static_cast<std::uint32_t>(r.output.size()); };
    const bool piece = rule == StopRule::Piece;

    while (r.consumed < limit && produced() < originalSize) {
        int flags = next();
        ++r.consumed;
        if (flags < 0) flags = 0xFF;
        bool stop = false;
        for (int item = 0; item < 8 && !stop; ++item, flags >>= 1) {
            if (flags & 1) {
                const int b = next();
                ++r.consumed;
                if (b >= 0) produce(static_cast<std::uint8_t>(b));
                if (piece && produced() >= originalSize) stop = true;
                else if (r.consumed >= limit) stop = true;
                continue;
            }
            const int b0 = next();
            const int b1 = b0 < 0 ? -1 : next();
            r.consumed += 2;
            if (b1 >= 0) {
                const std::uint32_t position = static_cast<std::uint32_t>(b0 | (b1 >> 4) << 8);
                const int length = (b1 & 0x0F) + 3;
                for (int m = 0; m < length; ++m) {
                    produce(window[(position + m) & 4095]);
                    if (piece && produced() >= originalSize) {
                        stop = true;
                        break;
                    }
                }
            }
            if (!stop && r.consumed >= limit) stop = true;
        }
    }
    return r;
}

}  // namespace fuzzing
