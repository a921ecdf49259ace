// Memory for large buffers: every byte asked for can be written and read
// back, below and above the size that asks for huge pages, and buffers
// alive at once do not share a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/memory.h"

namespace {

TEST(AllocateBytes, EveryByteHoldsWhatWasWritten) {
    const std::size_t sizes[] = {0, 1, 4095, (2u << 20) - 1, 2u << 20, (5u << 20) + 3};
    std::vector<host::ByteMemory> buffers;
    for (const std::size_t size : sizes) {
        host::ByteMemory memory = host::allocateBytes(size);
        ASSERT_TRUE(memory) << size;
        for (std::size_t k = 0; k < size; ++k) memory[k] = static_cast<std::uint8_t>(k * 7 + size);
        buffers.push_back(std::move(memory));
    }
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        const std::size_t size = sizes[b];
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < size; ++k) wrong += buffers[b][k] != static_cast<std::uint8_t>(k * 7 + size);
        EXPECT_EQ(wrong, 0u) << "a buffer of " << size << " bytes";
    }
}

}  // namespace
