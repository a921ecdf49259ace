// join-offsets: an offset-table archive of its segments, in order, the
// other direction of offsplit.
#include "music/joincommands.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "musicjoin.h"
#include "shell/fileio.h"

namespace ardane::music {

namespace {

struct JoinOffsetsOptions {
    std::string archive;
    std::vector<std::string> segments;
};

// Builds the table from the sizes alone, then reads the segments and writes table and segments in
// one call. A failure before that call leaves the target unwritten.
void joinOffsets(const JoinOffsetsOptions& options) {
    // Every size held against the table's reach before any segment is read;
    // each then read no larger than it was found.
    std::vector<std::uint64_t> sizes;
    for (const std::string& path : options.segments) sizes.push_back(inputSize(path));
    const std::optional<Bytes> table = musicsplit::offsetTable(sizes);
    if (!table) throw CommandFailure(options.archive + " would be larger than the offset table's 32-bit offsets reach");
    std::vector<ByteBuffer> segments;
    // With room for all of them, no push_back moves a buffer already handed to `archive`.
    segments.reserve(sizes.size());
    Stretches archive = {*table};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        segments.push_back(readInput(options.segments[k], sizes[k]));
        // The table's offsets rest on the sizes found earlier. If a segment of 10 bytes came back
        // as 8, every later segment would start 2 bytes before its offset.
        if (segments.back().size() != sizes[k]) throw CommandFailure(options.segments[k] + ": changed while it was read");
        archive.push_back(segments.back());
    }
    writeOutput(options.archive, archive);
    std::size_t empty = 0;
    for (const ByteBuffer& segment : segments) empty += segment.empty() ? 1 : 0;
    // The byte total includes the table, so it is the size of the whole archive.
    std::printf("%s: %zu segment%s (%zu empty), %llu bytes\n", options.archive.c_str(), segments.size(),
                segments.size() == 1 ? "" : "s", empty, static_cast<unsigned long long>(totalSize(archive)));
}

}  // namespace

void addJoinOffsetsCommand(CLI::App& app) {
    // The options are shared because the callback runs during parsing, after this function has
    // returned; its copy of the pointer keeps the bound fields alive.
    auto offsets = std::make_shared<JoinOffsetsOptions>();
    CLI::App* joinOffsetsCommand = app.add_subcommand(
        "join-offsets", "Write an offset-table archive of the segments, in order (undone by offsplit)");
    joinOffsetsCommand->add_option("-o,--output", offsets->archive, "the archive to write")->required();
    joinOffsetsCommand->add_option("SEGMENT", offsets->segments, "the segments; an empty file is an empty slot")
        ->required();
    joinOffsetsCommand->callback([offsets] { joinOffsets(*offsets); });
}

}  // namespace ardane::music
