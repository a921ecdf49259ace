// join-music and join-mdt: a size-table archive (MUSIC.DAT; MDT or
// MDT.DAT) of the numbered pieces in a folder, the other direction of
// musicdat and mdtsplit.
#include "music/joincommands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "failure.h"
#include "musicjoin.h"
#include "shell/fileio.h"

namespace ardane::music {

namespace {

using musicsplit::SizeTableArchive;

struct JoinTableOptions {
    SizeTableArchive kind;
    std::string folder = ".";
    std::string output;  // empty: the archive's own name, in the current folder
};

// "44 or 62", "21 or 30".
std::string countsText(SizeTableArchive kind) {
    std::string text;
    const std::vector<std::size_t> counts = musicsplit::pieceCounts(kind);
    for (std::size_t k = 0; k < counts.size(); ++k)
        text += (k == 0 ? "" : k + 1 == counts.size() ? " or " : ", ") + std::to_string(counts[k]);
    return text;
}

// The pieces numbered `from` to `to`: "MUSIC45.MLD to MUSIC61.MLD", or one name.
std::string piecesText(SizeTableArchive kind, std::size_t from, std::size_t to) {
    const std::string first = musicsplit::pieceName(kind, from);
    return from == to ? first : first + " to " + musicsplit::pieceName(kind, to);
}

// Pieces after a gap are not left out of an archive without a word: the
// first gap is named, and every piece after it (in runs), up to one more
// than the largest table holds.
void refuseGap(const JoinTableOptions& options, std::size_t gap, std::size_t largest) {
    std::vector<std::size_t> after;
    for (std::size_t n = gap + 1; n <= largest; ++n)
        if (nameExists(joinPath(options.folder, musicsplit::pieceName(options.kind, n)))) after.push_back(n);
    if (after.empty()) return;
    std::string runs;
    for (std::size_t k = 0; k < after.size();) {
        std::size_t end = k;
        while (end + 1 < after.size() && after[end + 1] == after[end] + 1) ++end;
        runs += (runs.empty() ? "" : ", ") + piecesText(options.kind, after[k], after[end]);
        k = end + 1;
    }
    const bool one = after.front() == gap + 1;
    throw CommandFailure(options.folder + " has no " + piecesText(options.kind, gap, after.front() - 1) + ", but " +
                         runs + " after " + (one ? "it" : "them") + "; the pieces are numbered from " +
                         musicsplit::pieceName(options.kind, 0) + " on without a gap");
}

void joinTable(const JoinTableOptions& options) {
    const SizeTableArchive kind = options.kind;
    // The pieces are numbered from 0 without a gap; one more than the
    // largest table holds is enough to tell that no table fits.
    const std::size_t largest = musicsplit::pieceCounts(kind).back();
    std::vector<std::string> paths;
    while (paths.size() <= largest && nameExists(joinPath(options.folder, musicsplit::pieceName(kind, paths.size()))))
        paths.push_back(joinPath(options.folder, musicsplit::pieceName(kind, paths.size())));
    if (paths.size() < largest) refuseGap(options, paths.size(), largest);
    const musicsplit::SizeTable table = musicsplit::tableForPieceCount(kind, paths.size());
    const std::string first = musicsplit::pieceName(kind, 0);
    if (table.empty()) {
        const std::string found = paths.empty()       ? "no " + first
                                  : paths.size() == 1 ? "1 piece, " + first
                                                      : std::to_string(paths.size()) + " pieces " +
                                                            piecesText(kind, 0, paths.size() - 1);
        throw CommandFailure(options.folder + " holds " + found + "; the archive is built from " + countsText(kind) +
                      " pieces");
    }
    const std::string archiveName = musicsplit::archiveNameFor(kind, table);

    std::vector<std::uint64_t> sizes;
    for (const std::string& path : paths) sizes.push_back(inputSize(path));
    if (const auto mismatch = musicsplit::firstSizeMismatch(table, sizes)) {
        throw CommandFailure(paths[mismatch->piece] + " is " + std::to_string(mismatch->size) + " bytes; " + archiveName +
                      " of " + std::to_string(paths.size()) + " pieces holds " + std::to_string(mismatch->wanted) +
                      " bytes there");
    }
    Bytes archive;
    for (std::size_t n = 0; n < paths.size(); ++n) {
        const ByteBuffer piece = readInput(paths[n]);
        if (piece.size() != sizes[n]) throw CommandFailure(paths[n] + ": changed while it was read");
        archive.insert(archive.end(), piece.begin(), piece.end());
    }
    const std::string target = options.output.empty() ? archiveName : options.output;
    writeOutput(target, archive);
    std::printf("%s: %zu pieces, %zu bytes\n", target.c_str(), paths.size(), archive.size());
}

}  // namespace

void addJoinTableCommands(CLI::App& app) {
    const auto addTableCommand = [&app](const char* name, SizeTableArchive kind, const std::string& help) {
        auto options = std::make_shared<JoinTableOptions>();
        options->kind = kind;
        CLI::App* command = app.add_subcommand(name, help);
        command->add_option("DIR", options->folder, "the folder holding the pieces (default: the current folder)");
        command->add_option("-o,--output", options->output, "the archive to write");
        command->callback([options] { joinTable(*options); });
    };
    addTableCommand("join-music", SizeTableArchive::MusicDat,
                    "Join MUSIC00.MLD ... of DIR into MUSIC.DAT (44 or 62 pieces; undone by musicdat)");
    addTableCommand("join-mdt", SizeTableArchive::Mdt,
                    "Join mdt.000 ... of DIR into MDT (21 pieces) or MDT.DAT (30 pieces; undone by mdtsplit)");
}

}  // namespace ardane::music
