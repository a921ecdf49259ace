// rebuild's work up to NEW, kept in memory: for a caller that wants the
// new image's bytes rather than the file (patch make DIR).
#pragma once

#include <string>

#include "shell/fileio.h"
#include "listing.h"

namespace ardane {

struct RebuiltImage {
    std::string imagePath;  // the image DIR's manifest names, the host's bytes
    Layout layout = Layout::Data;
    ByteBuffer source;      // its bytes, the manifest's SHA-1
    Bytes rebuilt;          // what rebuild would write as NEW
};

// Everything rebuild does and refuses before it writes NEW; `output` is
// the file the caller will write, refused where it is the source image;
// `image`, where not empty, the source image in place of the manifest's
// path (rebuild's --image).
RebuiltImage rebuildInMemory(const std::string& folder, const std::string& output, bool relocate,
                             const std::string& image);

}  // namespace ardane
