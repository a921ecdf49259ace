/*
 * Stores an edited file as its size followed by BPS actions against the original, and rebuilds it
 * from them. Encoding leaves the search for matches to encodeActions; the size query and the apply
 * path both go through parse, which splits a delta into declared size and actions. Applying fills
 * a buffer allocated at the declared size, so that size must pass the caller's limit first.
 */
#include "filedelta.h"

#include "actions.h"

namespace patch {

Result<Bytes> encodeFileDelta(std::span<const std::uint8_t> original, std::span<const std::uint8_t> edited) {
    if (original.size() > kMaxEncodedSize || edited.size() > kMaxEncodedSize)
        return Result<Bytes>::failure("a file of more than 4 GiB cannot be encoded");
    Bytes out;
    // putNumber writes 300 as the two bytes 2C 81. An empty edited file gives the single byte 80
    // and no actions.
    putNumber(out, edited.size());
    encodeActions(original, edited, out, kMinTargetCopy);
    return Result<Bytes>::success(std::move(out));
}

namespace {

struct Parsed {
    std::uint64_t size = 0;
    std::span<const std::uint8_t> actions;
};

Result<Parsed> parse(std::span<const std::uint8_t> delta) {
    ByteReader in(delta);
    Parsed parsed;
    bool tooLarge = false;
    if (!in.number(parsed.size, tooLarge))
        return Result<Parsed>::failure(tooLarge ? "a file delta's size is too large" : "file delta truncated");
    // Cannot fail, as it asks for exactly what remains. The span points into `delta`, which must
    // outlive the result.
    in.take(in.remaining(), parsed.actions);
    return Result<Parsed>::success(parsed);
}

}  // namespace

Result<std::uint64_t> fileDeltaSize(std::span<const std::uint8_t> delta) {
    const Result<Parsed> parsed = parse(delta);
    if (!parsed.ok()) return Result<std::uint64_t>::failure(parsed.error);
    return Result<std::uint64_t>::success(parsed.value->size);
}

Result<Bytes> applyFileDelta(std::span<const std::uint8_t> delta, std::span<const std::uint8_t> original,
                             std::uint64_t maxSize) {
    const Result<Parsed> parsed = parse(delta);
    if (!parsed.ok()) return Result<Bytes>::failure(parsed.error);
    if (parsed.value->size > maxSize)
        return Result<Bytes>::failure("edited file's size " + std::to_string(parsed.value->size) +
                                      " exceeds the limit of " + std::to_string(maxSize) + " bytes");
    Bytes edited(static_cast<std::size_t>(parsed.value->size));
    const std::string failure = applyActions(parsed.value->actions, original, edited);
    if (!failure.empty()) return Result<Bytes>::failure(failure);
    return Result<Bytes>::success(std::move(edited));
}

}  // namespace patch
