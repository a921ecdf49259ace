// pack: a file packed into its size and the smallest stream of whole
// groups, which lzfile undoes.
#include "packed/packcommands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "failure.h"
#include "lzssformat.h"
#include "stretches.h"

namespace ardane::packed {

namespace {

using lzss::PackedFileCheck;

struct PackOptions {
    std::string file;
    std::string output;
    bool fast = false;
    bool force = false;
};

void pack(const PackOptions& options) {
    const ByteBuffer data = readInput(options.file);
    // Packing a packed file again is most often a second run by mistake,
    // over the text it replaced. A size field of 0 is the packed form of
    // nothing, which any file that starts with four zeros would be.
    if (!options.force) {
        const PackedFileCheck check = lzss::checkPackedFile(data);
        if (check.whole() && check.originalSize > 0)
            throw CommandFailure(options.file + " is a packed file already (original " + bytes(check.originalSize) +
                                 ", stream " + bytes(check.streamSize) + "); --force packs it again");
    }
    Progress progress("packing " + options.file, data.size());
    LzssPacker::Stats stats;
    const Bytes stream = packStream(data, options.fast, progress, 0, LzssPacker::Ending::WholeGroup, &stats);
    progress.finish();
    Bytes sizeField;
    appendSizeField(sizeField, static_cast<std::uint32_t>(data.size()));
    const std::string& target = options.output.empty() ? options.file : options.output;
    writeOutput(target, Stretches{sizeField, stream});
    std::printf("%s: %s packed: %s\n", target.c_str(), bytes(data.size()).c_str(),
                sizesText(sizeField.size() + stream.size(), stream.size(), data.size()).c_str());
    if (!stats.wholeLastGroup) {
        // Each item the last group lacks is a pair that lzfile takes from
        // the padding behind the stream, 3 bytes more.
        const std::uint64_t missing =
            lzss::format::kItemsPerGroup - (stats.literals + stats.pairs) % lzss::format::kItemsPerGroup;
        std::fflush(stdout);
        std::fprintf(stderr,
                     "ardane: warning: no stream of %s ends on a whole group: lzfile gives up to %s, not %s, "
                     "from %s padded with zeros as a disk gives it back\n",
                     options.file.c_str(), bytes(data.size() + 3 * missing).c_str(), bytes(data.size()).c_str(),
                     target.c_str());
    }
}

}  // namespace

void addPackCommand(CLI::App& app) {
    auto packOptions = std::make_shared<PackOptions>();
    CLI::App* packCommand =
        app.add_subcommand("pack", "Pack FILE: its size, then the smallest stream of whole groups (undone by lzfile)");
    packCommand->add_option("FILE", packOptions->file, "the file to pack; replaced by its packed form without -o")
        ->required();
    packCommand->add_option("-o,--output", packOptions->output, "write the packed file here instead");
    packCommand->add_flag("--fast", packOptions->fast, "a much faster parse, a little larger");
    packCommand->add_flag("--force", packOptions->force, "pack FILE also when it is a packed file already");
    packCommand->callback([packOptions] { pack(*packOptions); });
}

}  // namespace ardane::packed
