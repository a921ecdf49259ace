// The LZSS stream's window and items, which the decoder reads and the
// packer writes (the layout of an item: lzssdecoder.h).
#pragma once

#include <cstdint>

namespace lzss::format {

inline constexpr std::uint32_t kWindowSize = 4096;
inline constexpr std::uint32_t kMinLength = 3;
inline constexpr std::uint32_t kMaxLength = 18;
// Where the window is first written: its last 18 bytes come first.
inline constexpr std::uint32_t kStartPosition = kWindowSize - kMaxLength;
inline constexpr std::uint32_t kItemsPerGroup = 8;

}  // namespace lzss::format
