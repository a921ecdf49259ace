#include "fileio.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "failure.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/syserror.h"
#include "host/threads.h"

namespace ardane {

namespace {

constexpr std::size_t kComparePiece = std::size_t{64} << 10;  // fits the processor's cache
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

host::File openOrFail(const std::string& path) {
    std::optional<host::File> file = host::openInput(path.c_str());
    if (!file) throw CommandFailure(systemFailure(path));
    return std::move(*file);
}

// A large file is read in pieces side by side from its one handle: most
// of the time of reading one is the system clearing fresh pages for it,
// and each piece's pages are cleared by its own thread.
constexpr std::size_t kReadTogether = std::size_t{16} << 20;  // files from this size on
constexpr std::size_t kMostReaders = 8;
constexpr std::size_t kReadAlign = std::size_t{2} << 20;  // a huge page

// All of `bytes` from the file's start: fewer where the file was found
// shorter; nothing, with the first failed piece's system error, when a
// read fails.
std::optional<std::size_t> readWhole(host::File& file, ByteBuffer& bytes) {
    if (bytes.size() < kReadTogether) return file.read(bytes.data(), bytes.size());
    const std::size_t share = (bytes.size() + kMostReaders - 1) / kMostReaders;
    const std::size_t piece = std::max(kReadTogether / 4, (share + kReadAlign - 1) / kReadAlign * kReadAlign);
    const std::size_t readers = (bytes.size() + piece - 1) / piece;  // every one with bytes to read
    struct Read {
        std::size_t got = 0;
        int error = 0;  // the system's, when the read failed
        bool failed = false;
    };
    std::vector<Read> reads(readers);
    std::vector<std::function<void()>> jobs;
    for (std::size_t k = 0; k < readers; ++k) {
        jobs.push_back([&, k] {
            const std::size_t from = k * piece;
            const std::size_t length = std::min(piece, bytes.size() - from);
            const std::optional<std::size_t> got = file.readAt(from, bytes.data() + from, length);
            reads[k] = got ? Read{*got, 0, false} : Read{0, host::lastSystemError(), true};
        });
    }
    host::runTogether(jobs);
    std::size_t total = 0;
    for (const Read& read : reads) {
        if (read.failed) {
            host::setLastSystemError(read.error);
            return std::nullopt;
        }
        total += read.got;
    }
    if (total != bytes.size()) return total;  // the file was found shorter
    if (!file.seek(bytes.size())) return std::nullopt;
    return total;
}

ByteBuffer readAll(host::File& file, const std::string& path, std::uint64_t limit) {
    const std::optional<std::uint64_t> size = file.size();
    if (!size) throw CommandFailure(systemFailure(path));
    if (*size > limit) throw CommandFailure(path + " is larger than " + std::to_string(limit) + " bytes");
    ByteBuffer bytes(static_cast<std::size_t>(*size));
    const std::optional<std::size_t> got = readWhole(file, bytes);
    if (!got) throw CommandFailure(systemFailure(path));
    // A file that changes while it is read is no input to rely on.
    std::uint8_t extra = 0;
    const std::optional<std::size_t> more = file.read(&extra, 1);
    if (*got != bytes.size() || !more || *more != 0) throw CommandFailure(path + ": changed while it was read");
    return bytes;
}

}  // namespace

std::string systemFailure(const std::string& what) {
    return what + ": " + host::systemErrorText(host::lastSystemError());
}

ByteBuffer readInput(const std::string& path, std::uint64_t limit) {
    host::File file = openOrFail(path);
    return readAll(file, path, limit);
}

bool fileHolds(const std::string& path, const Stretches& bytes) {
    host::File file = openOrFail(path);
    const std::optional<std::uint64_t> size = file.size();
    if (!size) throw CommandFailure(systemFailure(path));
    if (*size != totalSize(bytes)) return false;
    std::vector<std::uint8_t> buffer(kComparePiece);
    auto stretch = bytes.begin();
    std::size_t inside = 0;  // bytes of *stretch compared
    for (;;) {
        const std::optional<std::size_t> got = file.read(buffer.data(), buffer.size());
        if (!got) throw CommandFailure(systemFailure(path));
        for (std::size_t at = 0; at < *got;) {
            while (stretch != bytes.end() && inside == stretch->size()) {
                ++stretch;
                inside = 0;
            }
            if (stretch == bytes.end()) return false;  // the file has grown
            const std::size_t n = std::min(*got - at, stretch->size() - inside);
            if (!std::equal(buffer.begin() + at, buffer.begin() + at + n, stretch->begin() + inside)) return false;
            at += n;
            inside += n;
        }
        if (*got < buffer.size()) break;
    }
    while (stretch != bytes.end() && inside == stretch->size()) {
        ++stretch;
        inside = 0;
    }
    return stretch == bytes.end();
}

std::uint64_t inputSize(const std::string& path) {
    host::File file = openOrFail(path);
    const std::optional<std::uint64_t> size = file.size();
    if (!size) throw CommandFailure(systemFailure(path));
    return *size;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".") return name;
    // A folder that ends in a separator of its own (not a trail byte that
    // looks like one) takes the name as it is.
    const host::PathConventions& conv = host::hostConventions();
    const bool endsInSeparator = host::fileNamePart(conv, folder.c_str()) == folder.c_str() + folder.size();
    return folder + (endsInSeparator ? "" : std::string(1, conv.separator)) + name;
}

bool nameExists(const std::string& path) { return host::sizeOfName(path.c_str()).has_value(); }

bool writeStretches(host::File& file, const Stretches& bytes) {
    std::vector<std::uint8_t> gathered;  // a piece being gathered from short stretches
    const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(kWritePiece, totalSize(bytes)));
    for (const std::span<const std::uint8_t> stretch : bytes) {
        for (std::size_t at = 0; at < stretch.size();) {
            const std::size_t left = stretch.size() - at;
            if (gathered.empty() && left >= kWritePiece) {
                if (!file.writeAll(stretch.data() + at, kWritePiece)) return false;
                at += kWritePiece;
                continue;
            }
            const std::size_t take = std::min(left, kWritePiece - gathered.size());
            gathered.reserve(most);
            gathered.insert(gathered.end(), stretch.begin() + at, stretch.begin() + at + take);
            at += take;
            if (gathered.size() == kWritePiece) {
                if (!file.writeAll(gathered.data(), gathered.size())) return false;
                gathered.clear();
            }
        }
    }
    return file.writeAll(gathered.data(), gathered.size());
}

void writeOutput(const std::string& target, std::span<const std::uint8_t> bytes) { writeOutput(target, Stretches{bytes}); }

host::PendingOutput writeBeside(const std::string& target, const Stretches& bytes) {
    std::optional<host::PendingOutput> pending = host::PendingOutput::create(target.c_str());
    if (!pending) throw CommandFailure(systemFailure("cannot create a new file beside " + target));
    if (!writeStretches(pending->file(), bytes) || !pending->file().close())
        throw CommandFailure(systemFailure("cannot write " + pending->path()));
    return std::move(*pending);
}

void checkWritten(const host::PendingOutput& pending, const Stretches& bytes) {
    if (!fileHolds(pending.path(), bytes))
        throw CommandFailure(pending.path() + ": what was read back differs from what was written");
}

void writeOutput(const std::string& target, const Stretches& bytes) {
    host::PendingOutput pending = writeBeside(target, bytes);
    checkWritten(pending, bytes);
    if (!pending.commit()) throw CommandFailure(systemFailure("cannot replace " + target));
}

}  // namespace ardane
