// The D88 reader together with d88dir's directory walk. Each input is the
// image file: it is written into a scratch folder, the walk runs there as
// the program runs it (every disk, every entry, every file written into the
// current folder), and its listing, messages, exit code and files are held
// against the plain reference run of d88dirreference.h. What it wrote is
// removed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "d88dir.h"
#include "d88dirreference.h"
#include "d88image.h"
#include "fuzzsupport.h"

namespace {

constexpr std::size_t kFileSizeLimit = 256 << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzzing::prepare(kFileSizeLimit);
    static fuzzing::ScratchFolder scratch("d88dir");
    (void)ready;
    scratch.enter();
    scratch.put("image.d88", data, size);
    std::FILE* errors = std::tmpfile();
    if (!errors) fuzzing::finding("cannot make a stream for the messages");
    scratch.beginCapture();
    int exitCode = 0;
    {
        D88Image image;  // one reader per run, as the program has
        d88dir::DirectoryExtractor extractor(image, errors);
        exitCode = extractor.run("image.d88");
    }
    const std::string listing = scratch.endCapture();
    std::string messages;
    std::rewind(errors);
    for (int c; (c = std::fgetc(errors)) != EOF;) messages += static_cast<char>(c);
    std::fclose(errors);

    // Every name was refused or written as a plain file of this folder.
    scratch.expectOnlyFiles(kFileSizeLimit);
    const fuzzing::D88DirResult expected = fuzzing::referenceD88Dir(data, size, kFileSizeLimit);
    if (listing != expected.listing) fuzzing::finding("d88dir's listing differs from the reference's");
    if (exitCode != expected.exitCode) fuzzing::finding("d88dir's exit code differs from the reference's");
    if (messages != expected.errors) fuzzing::finding("d88dir's messages differ from the reference's");
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "image.d88") continue;
        files[name] = fuzzing::readWhole(entry.path());
    }
    if (files != expected.files) fuzzing::finding("d88dir's files differ from the reference's");
    scratch.clear();
    scratch.leave();
    return 0;
}
