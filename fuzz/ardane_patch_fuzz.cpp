// ardane's patch apply on any patch file, the whole command as the program
// runs it (ardane::run; its messages sent nowhere, standard output too). Once, in a scratch folder, the data disks and the
// program disk of ardanefixtures.h are written; then each input is the
// patch, applied to both, with -o and with --check. Whatever the patch: the
// exit code is 0 or 1; the images are as they were; a refusal or --check
// leaves no file behind; a success one new image of the source's size,
// which the same patch then finds patched already.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ardanefixtures.h"
#include "ardanerun.h"
#include "fuzzsupport.h"

namespace {

constexpr std::size_t kFileSizeLimit = 4 << 20;

// Nothing in the folder but the images and the patch, and `made` where given.
void expectOnly(const fuzzing::ScratchFolder& scratch, const std::string& made, const std::string& what) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "data.d88" || name == "prog.d88" || name == "p" || (!made.empty() && name == made)) continue;
        fuzzing::finding(what + " left " + name);
    }
}

// `bps`: the patch starts as a BPS patch does, and may make any image.
void applyOnce(const fuzzing::ScratchFolder& scratch, const std::string& image, const std::vector<std::uint8_t>& bytes,
               bool bps) {
    const int checked = fuzzing::runArdane({"ardane", "patch", "apply", "p", image, "--check"});
    if (checked != 0 && checked != 1) fuzzing::finding("apply --check ended with " + std::to_string(checked));
    expectOnly(scratch, "", "apply --check");
    const int code = fuzzing::runArdane({"ardane", "patch", "apply", "p", image, "-o", "new.d88"});
    if (code != 0 && code != 1) fuzzing::finding("apply ended with " + std::to_string(code));
    if (code != checked) fuzzing::finding("apply and apply --check disagree");
    if (fuzzing::readWhole(scratch.path() / image) != bytes) fuzzing::finding("apply changed " + image);
    expectOnly(scratch, code == 0 ? "new.d88" : "", "apply");
    if (code == 0) {
        const std::vector<std::uint8_t> made = fuzzing::readWhole(scratch.path() / "new.d88");
        // A BPS may make any image; the file-level patch keeps the size.
        if (!bps && made.size() != bytes.size()) fuzzing::finding("the new image is not the source's size");
        // Taken again from a copy: the process keeps what it read as
        // inputs, and new.d88 is only ever an output.
        std::error_code ec;
        if (!bps && made != bytes) {
            scratch.put("patched.d88", made.data(), made.size());
            if (fuzzing::runArdane({"ardane", "patch", "apply", "p", "patched.d88", "-o", "again.d88"}) != 1)
                fuzzing::finding("a patched image took the patch again");
            std::filesystem::remove(scratch.path() / "patched.d88", ec);
            std::filesystem::remove(scratch.path() / "again.d88", ec);
        }
        std::filesystem::remove(scratch.path() / "new.d88", ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("ardane-patch");
    (void)ready;
    scratch.enter();
    static const std::vector<std::uint8_t> dataImage = fuzzing::rebuildDataImage();
    static const std::vector<std::uint8_t> programImage = fuzzing::rebuildProgramImage();
    static const bool written = (scratch.put("data.d88", dataImage.data(), dataImage.size()),
                                 scratch.put("prog.d88", programImage.data(), programImage.size()), true);
    (void)written;
    scratch.put("p", data, size);
    const bool bps = size > 0 && data[0] == 'B';
    applyOnce(scratch, "data.d88", dataImage, bps);
    applyOnce(scratch, "prog.d88", programImage, bps);
    scratch.leave();
    return 0;
}
