// Unit tests of the D88 reader's operations on images made by our builder.
#include "d88image.h"

#include <gtest/gtest.h>

#include "d88builder.h"
#include "files.h"
#include "scratch.h"

using namespace fixtures;

namespace {

struct OpenImage {
    ScratchDir dir;
    D88Image image;
    explicit OpenImage(const Bytes& bytes) {
        writeFile(dir / "x.d88", bytes);
        EXPECT_TRUE(image.open((dir / "x.d88").string().c_str()));
    }
};

TEST(D88ImageOpen, FileShorterThanAHeaderHasNoDisks) {
    OpenImage img(Bytes(687, 0));
    EXPECT_EQ(img.image.getDiskCount(), 0);
}

}  // namespace
