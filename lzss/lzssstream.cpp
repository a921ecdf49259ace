#include "lzssstream.h"

#include <cstdio>
#include <memory>

#include "decodeloop.h"
#include "host/console.h"

namespace {

using lzss::decodeloop::decode;
using lzss::decodeloop::StopRule;
constexpr std::uint32_t kBlockSize = 1 << 16;

// Byte by byte from the stream: the input stands right behind the last
// byte taken, as decodePiece promises.
class StreamInput {
public:
    explicit StreamInput(std::FILE* in) : in(in) {}
    int next() { return host::readByteUnlocked(in); }
    // Never a run of bytes at once.
    const std::uint8_t* span(std::size_t) { return nullptr; }
    void skip(std::size_t) {}

private:
    std::FILE* in;
};

// The first `limit` bytes in blocks, and any byte past them one at a time,
// so that every byte comes as StreamInput would give it.
class BlockInput {
public:
    BlockInput(std::FILE* in, std::uint32_t limit) : in(in), unfetched(limit), block(new std::uint8_t[kBlockSize]) {}
    int next() {
        if (at == end && !refill()) return host::readByteUnlocked(in);
        return *at++;
    }
    // The next `count` bytes when they are all at hand, else null; skip()
    // then takes the ones used.
    const std::uint8_t* span(std::size_t count) { return static_cast<std::size_t>(end - at) >= count ? at : nullptr; }
    void skip(std::size_t count) { at += count; }

private:
    bool refill() {
        if (unfetched == 0) return false;
        const std::size_t got = std::fread(block.get(), 1, unfetched < kBlockSize ? unfetched : kBlockSize, in);
        unfetched = got == 0 ? 0 : unfetched - static_cast<std::uint32_t>(got);
        at = block.get();
        end = at + got;
        return got > 0;
    }

    std::FILE* in;
    std::uint32_t unfetched;
    std::unique_ptr<std::uint8_t[]> block;
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;
};

// Where the produced bytes go, a run at a time.
class FileOutput {
public:
    explicit FileOutput(std::FILE* out) : out(out) {}
    // A short write leaves the stream's error indicator set for the caller.
    void write(const std::uint8_t* bytes, std::size_t count) { std::fwrite(bytes, 1, count, out); }

private:
    std::FILE* out;
};

}  // namespace

std::uint32_t LzssStreamDecoder::decodeToEnd(std::FILE* in, std::uint32_t compressedSize, std::FILE* out,
                                             std::uint32_t originalSize) {
    BlockInput input(in, compressedSize);
    FileOutput output(out);
    std::uint32_t consumed = 0;
    return decode<StopRule::AtEndOfData>(input, compressedSize, output, originalSize, consumed);
}

std::uint32_t LzssStreamDecoder::decodePiece(std::FILE* in, std::uint32_t available, std::FILE* out,
                                             std::uint32_t originalSize, std::uint32_t& consumed) {
    StreamInput input(in);
    FileOutput output(out);
    return decode<StopRule::AtOriginalSize>(input, available, output, originalSize, consumed);
}

