/*
 * Rebuilds a target by running a delta's actions in one pass over the patch bytes. Each turn
 * decodes an action number, checks its length against the room left, then copies from the source,
 * the patch or the earlier output. The two copy cursors are separate and persist between actions.
 * The first failed check ends the run with its message, leaving the target partly written.
 */
#include <algorithm>
#include <cstring>

#include "actions.h"

namespace patch {

namespace {

// Moves `cursor` by the signed number `encoded`; false when it would pass
// below 0 or above `end`.
bool moveCursor(std::uint64_t& cursor, std::uint64_t encoded, std::uint64_t end) {
    // With `cursor` at 5, `encoded` 7 has magnitude 3 and the sign bit set, giving 2. `cursor`
    // must not exceed `end` on entry, or `end - cursor` would wrap.
    const std::uint64_t magnitude = encoded >> 1;
    if (encoded & 1) {
        if (magnitude > cursor) return false;
        cursor -= magnitude;
    } else {
        if (magnitude > end - cursor) return false;
        cursor += magnitude;
    }
    return true;
}

}  // namespace

std::string applyActions(std::span<const std::uint8_t> actions, std::span<const std::uint8_t> source,
                         std::span<std::uint8_t> target) {
    ByteReader in(actions);
    const std::uint64_t size = target.size();
    std::uint64_t out = 0;
    std::uint64_t sourceCursor = 0;
    std::uint64_t targetCursor = 0;
    while (!in.atEnd()) {
        std::uint64_t data = 0;
        bool tooLarge = false;
        if (!in.number(data, tooLarge)) return tooLarge ? "an action's length is too large" : "patch truncated";
        const auto kind = static_cast<Action>(data & 3);
        // The number 14 gives kind 2 and length 4. The shift leaves room for the added 1, so this
        // cannot overflow.
        const std::uint64_t length = (data >> 2) + 1;
        if (length > size - out) return "target would exceed its declared size";
        switch (kind) {
        case Action::SourceRead:
            // The target may be longer than the source, so `out` is compared first to keep the
            // subtraction from wrapping.
            if (out > source.size() || length > source.size() - out) return "SourceRead past the end of the source";
            std::memcpy(target.data() + out, source.data() + out, length);
            break;
        case Action::TargetRead: {
            std::span<const std::uint8_t> literal;
            if (!in.take(length, literal)) return "patch truncated";
            std::memcpy(target.data() + out, literal.data(), length);
            break;
        }
        case Action::SourceCopy:
        case Action::TargetCopy: {
            std::uint64_t offset = 0;
            if (!in.number(offset, tooLarge)) return tooLarge ? "a copy's offset is too large" : "patch truncated";
            if (kind == Action::SourceCopy) {
                if (!moveCursor(sourceCursor, offset, source.size()) || length > source.size() - sourceCursor)
                    return "SourceCopy outside the source";
                std::memcpy(target.data() + out, source.data() + sourceCursor, length);
                sourceCursor += length;
            } else {
                // Only bytes already written may be read: every read stays
                // behind the write that follows it.
                if (!moveCursor(targetCursor, offset, out) || targetCursor >= out)
                    return "TargetCopy outside the bytes written so far";
                std::uint8_t* const t = target.data();
                // With "ab" written, cursor 0 and length 4, this forward loop yields "ababab";
                // memcpy does not allow such an overlap.
                for (std::uint64_t k = 0; k < length; ++k) t[out + k] = t[targetCursor + k];
                targetCursor += length;
            }
            break;
        }
        }
        out += length;
    }
    if (out != size) return "target falls short of its declared size";
    return {};
}

}  // namespace patch
