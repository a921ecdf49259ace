/*
 * Reads inputs whole or in ranges, compares files with bytes held in memory, and puts outputs in
 * place through a new file beside the target. Reading an input notes the file's identity and
 * version under its path in a table shared by the whole process, and writing to that same path
 * looks the note up. An output goes through three steps in order: written beside the target, read
 * back and compared, then committed, which replaces the target if the name still reaches the file
 * expected there. Failures are thrown as CommandFailure, lack of memory as std::bad_alloc.
 */
#include "shell/fileio.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "failure.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/syserror.h"

namespace ardane {

namespace {

constexpr std::size_t kComparePiece = std::size_t{64} << 10;  // fits the processor's cache
// The unit of output: short stretches are gathered up to this size before a write, and runs at
// least this long go out straight from their own memory.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// Why the input `path` could not be opened.
[[noreturn]] void refuseInput(const std::string& path) {
    if (host::isSpecialFile(path.c_str()))
        throw CommandFailure(path + " is a device or a named pipe; ardane reads its inputs from files");
    throw CommandFailure(systemFailure(path));
}

// Callers get an open file or an exception: refuseInput does not return, so the optional is full
// when it is dereferenced.
host::File openOrFail(const std::string& path) {
    std::optional<host::File> file = host::openInput(path.c_str());
    if (!file) refuseInput(path);
    return std::move(*file);
}

// The file an input was, and its version when it was read.
struct InputRead {
    host::FileId id;
    // Empty when no version could be had; commit then compares that emptiness like any other
    // value.
    std::optional<host::FileVersion> version;
};

// The inputs read in this run, by the path they were read under, and the
// file each was: an output of that path replaces only that file, as it was.
class InputsRead {
public:
    // Locked because inputs are read from several threads at once, as rebuild's groups do. Paths
    // are matched as text, so two spellings of one file get an entry each.
    void add(const std::string& path, const InputRead& input) {
        const std::lock_guard<std::mutex> lock(guard);
        for (auto& [read, known] : inputs)
            if (read == path) {
                known = input;  // read again: the file it is now
                return;
            }
        inputs.emplace_back(path, input);
    }
    // Returns a copy, so the caller holds nothing that a later add could change or move.
    std::optional<InputRead> find(const std::string& path) {
        const std::lock_guard<std::mutex> lock(guard);
        for (const auto& [read, input] : inputs)
            if (read == path) return input;
        return std::nullopt;
    }

private:
    std::mutex guard;
    std::vector<std::pair<std::string, InputRead>> inputs;
};

InputsRead& inputsRead() {
    // Built at the first call, which C++ guarantees happens once even with threads racing to it,
    // and kept until the process ends.
    static InputsRead inputs;
    return inputs;
}

}  // namespace

// Takes the system's last error at the moment of the call, so call it before any other system call
// can replace that error.
std::string systemFailure(const std::string& what) {
    return what + ": " + host::systemErrorText(host::lastSystemError());
}

ByteBuffer readInput(const std::string& path, std::uint64_t limit) {
    // A file that changes while it is read is no input to rely on.
    host::WholeFile read =
        host::readWholeFile(path.c_str(), {.limit = limit, .checkEnd = true, .keepIdentity = true});
    switch (read.step) {
    case host::WholeFileStep::Read:
        break;
    case host::WholeFileStep::Open:
        // No break is needed: refuseInput throws on both of its paths.
        refuseInput(path);
    case host::WholeFileStep::TooLarge:
        throw CommandFailure(path + " is larger than " + std::to_string(limit) + " bytes");
    case host::WholeFileStep::NoMemory:
        throw std::bad_alloc();
    // The file proved shorter or longer than the size found at the start of the read; either way
    // it changed.
    case host::WholeFileStep::EndedEarly:
    case host::WholeFileStep::PastEnd:
        throw CommandFailure(path + ": changed while it was read");
    case host::WholeFileStep::Size:
    case host::WholeFileStep::ReadFailed:
        throw CommandFailure(systemFailure(path));
    }
    // Noted only after a complete read, so a refused input leaves no entry that a later output
    // would be held to.
    if (read.id) inputsRead().add(path, {*read.id, read.version});
    return std::move(read.bytes);
}

InputFile InputFile::open(const std::string& path, std::uint64_t limit) {
    // The version is taken before the file is opened. If another file takes the name in between,
    // the note pairs the new identity with the old version, and a commit over this path refuses
    // instead of replacing a file that was not read.
    const std::optional<host::FileVersion> version = host::versionOf(path.c_str());
    host::File file = openOrFail(path);
    const std::optional<std::uint64_t> size = file.size();
    if (!size) throw CommandFailure(systemFailure(path));
    if (*size > limit) throw CommandFailure(path + " is larger than " + std::to_string(limit) + " bytes");
    if (const std::optional<host::FileId> id = file.id()) inputsRead().add(path, {*id, version});
    return InputFile(std::move(file), path, *size);
}

void InputFile::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // An empty range succeeds without touching the file, whatever the offset.
    if (into.empty()) return;
    const std::optional<std::size_t> got = file.readAt(offset, into.data(), into.size());
    if (!got) throw CommandFailure(systemFailure(name));
    // Fewer bytes than asked for is a failure, never a partial result, so `into` is full whenever
    // this returns.
    if (*got != into.size()) throw CommandFailure(name + ": changed while it was read");
}

ByteBuffer InputFile::readWhole() const {
    // Cut at the size found when it was opened: bytes added since are no
    // part of the input.
    host::WholeFile read = host::readWholeFile(file, {.limit = length, .cutAtLimit = true});
    if (read.step == host::WholeFileStep::NoMemory) throw std::bad_alloc();
    if (read.step == host::WholeFileStep::Size || read.step == host::WholeFileStep::ReadFailed)
        throw CommandFailure(systemFailure(name));
    // Growth was cut off above, so a differing count here means that the file has shrunk since it
    // was opened.
    if (!read.read() || read.bytes.size() != length) throw CommandFailure(name + ": changed while it was read");
    return std::move(read.bytes);
}

bool fileHoldsFed(const std::string& path, const ByteFeed& bytes) {
    host::File file = openOrFail(path);
    std::vector<std::uint8_t> buffer;
    bool same = true;
    // The pieces must come in file order, for the file is read straight on. After a difference the
    // feed still runs to its end, since the callback has no way to stop it; the remaining pieces
    // are ignored.
    bytes([&](std::span<const std::uint8_t> piece) {
        if (!same || piece.empty()) return;
        buffer.resize(std::max(buffer.size(), piece.size()));
        const std::optional<std::size_t> got = file.read(buffer.data(), piece.size());
        if (!got) throw CommandFailure(systemFailure(path));
        same = *got == piece.size() && std::equal(piece.begin(), piece.end(), buffer.begin());
    });
    if (!same) return false;
    // Equal so far shows only that the file begins with the bytes fed. For a file "abcd" fed
    // "abc", this read gets one byte and the answer is false.
    std::uint8_t extra = 0;
    const std::optional<std::size_t> more = file.read(&extra, 1);
    if (!more) throw CommandFailure(systemFailure(path));
    return *more == 0;  // else the file holds more
}

bool fileHolds(const std::string& path, const Stretches& bytes) {
    host::File file = openOrFail(path);
    const std::optional<std::uint64_t> size = file.size();
    if (!size) throw CommandFailure(systemFailure(path));
    // Another size settles the answer before any content is read.
    if (*size != totalSize(bytes)) return false;
    std::vector<std::uint8_t> buffer(kComparePiece);
    auto stretch = bytes.begin();
    std::size_t inside = 0;  // bytes of *stretch compared
    // Reads and stretches have different borders, so each read is cut where a stretch ends. With
    // stretches of 100000 and 50000 bytes, the first read of 65536 lies inside the first stretch,
    // the second covers its last 34464 bytes and 31072 of the next, and the third gets the
    // remaining 18928 and ends the loop.
    for (;;) {
        const std::optional<std::size_t> got = file.read(buffer.data(), buffer.size());
        if (!got) throw CommandFailure(systemFailure(path));
        for (std::size_t at = 0; at < *got;) {
            // A loop and not a single step, because stretches may be empty: standing on one would
            // make n zero below and `at` would not advance.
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
        // A short read is taken as the end of the file. When the size is an exact multiple of the
        // buffer, one more read returns zero bytes and ends the loop here.
        if (*got < buffer.size()) break;
    }
    // Steps past the stretch just finished and any empty ones after it. A file that shrank after
    // its size was taken leaves `stretch` short of the end, and the answer is false.
    while (stretch != bytes.end() && inside == stretch->size()) {
        ++stretch;
        inside = 0;
    }
    return stretch == bytes.end();
}

// Opens the file to ask its size, so a missing input or a device is refused with the same message
// as when it is read. Nothing is noted in the inputs read.
std::uint64_t inputSize(const std::string& path) {
    host::File file = openOrFail(path);
    const std::optional<std::uint64_t> size = file.size();
    if (!size) throw CommandFailure(systemFailure(path));
    return *size;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // The current folder adds no prefix, so the name stays as it was given.
    if (folder.empty() || folder == ".") return name;
    // A folder that ends in a separator of its own (not a trail byte that
    // looks like one) takes the name as it is.
    const host::PathConventions& conv = host::hostConventions();
    // An empty last name means that the folder's text ends in a separator, as "out/" does.
    const bool endsInSeparator = host::fileNamePart(conv, folder.c_str()) == folder.c_str() + folder.size();
    return folder + (endsInSeparator ? "" : std::string(1, conv.separator)) + name;
}

bool nameExists(const std::string& path) { return host::sizeOfName(path.c_str()).has_value(); }

bool writeStretches(host::File& file, const Stretches& bytes) {
    std::vector<std::uint8_t> gathered;  // a piece being gathered from short stretches
    // An output smaller than a piece reserves only its own size.
    const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(kWritePiece, totalSize(bytes)));
    for (const std::span<const std::uint8_t> stretch : bytes) {
        for (std::size_t at = 0; at < stretch.size();) {
            const std::size_t left = stretch.size() - at;
            // Straight writes are allowed only while nothing is gathered, or the bytes would go
            // out of order. With stretches of 10 and 3000000 bytes, the 10 are gathered and filled
            // up with 1048566 from the second, the next 1048576 are written straight, and the last
            // 902858 are gathered for the write at the end.
            if (gathered.empty() && left >= kWritePiece) {
                if (!file.writeAll(stretch.data() + at, kWritePiece)) return false;
                at += kWritePiece;
                continue;
            }
            const std::size_t take = std::min(left, kWritePiece - gathered.size());
            // Reserved here and not before the loop, so that bytes written entirely straight need
            // no buffer. After the first time the capacity is there and this does nothing.
            gathered.reserve(most);
            gathered.insert(gathered.end(), stretch.begin() + at, stretch.begin() + at + take);
            at += take;
            if (gathered.size() == kWritePiece) {
                if (!file.writeAll(gathered.data(), gathered.size())) return false;
                gathered.clear();
            }
        }
    }
    // The tail that did not fill a piece, empty when the bytes ended on a piece's border.
    return file.writeAll(gathered.data(), gathered.size());
}

void writeOutput(const std::string& target, std::span<const std::uint8_t> bytes) { writeOutput(target, Stretches{bytes}); }

std::string folderPartOf(const std::string& path) {
    // Keeps the trailing separator, so a name can be appended directly: "out/new.img" gives
    // "out/". A bare name gives an empty string, for which callers that ask about the folder
    // itself pass ".".
    return path.substr(0, static_cast<std::size_t>(host::fileNamePart(host::hostConventions(), path.c_str()) - path.c_str()));
}

namespace {

// The digits of `text` from `at` on, up to `stop`, as a number: nothing
// when there are none or anything else stands between.
std::optional<std::uint64_t> numberIn(const std::string& text, std::size_t& at, char stop, int base) {
    std::uint64_t value = 0;
    const std::size_t from = at;
    for (; at < text.size() && text[at] != stop; ++at) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        // Up to UINT64_MAX >> 4, multiplying by 16 and adding 15 still fits in 64 bits, so no
        // value wraps round. Sixteen hex digits always pass, since fifteen reach that bound at
        // most.
        if (digit < 0 || value > (UINT64_MAX >> 4)) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    // On success `at` rests on the stop character, which the caller steps over. A stop of '\0'
    // means that the digits run to the end of the text; any other stop must really be there.
    if (at == from || (stop != '\0' && at == text.size())) return std::nullopt;
    return value;
}

// The process whose pending output `entry` is, by its name: a file
// "~kit<process>-<n>-<16 hex>.tmp" or a folder "~kit<process>-<16 hex>".
std::optional<unsigned long> leftoverOf(const host::FolderEntry& entry) {
    const std::string& name = entry.name;
    std::size_t at = 0;
    std::optional<std::uint64_t> process;
    if (entry.kind == host::FolderEntry::Kind::File) {
        constexpr std::string_view kFront = "~kit", kBack = ".tmp";
        // The length is tested first, so that front and back cannot overlap and the length of the
        // middle below cannot wrap round.
        if (name.size() < kFront.size() + kBack.size() || name.compare(0, kFront.size(), kFront) != 0 ||
            name.compare(name.size() - kBack.size(), kBack.size(), kBack) != 0)
            return std::nullopt;
        const std::string middle = name.substr(kFront.size(), name.size() - kFront.size() - kBack.size());
        // For "~kit412-3-00000000000000ff.tmp" the middle is "412-3-00000000000000ff": 412 is the
        // process, 3 the running number, and the rest must be exactly 16 digits. Counting digits,
        // not just reading a value, keeps files with merely similar names from being deleted.
        process = numberIn(middle, at, '-', 10);
        if (!process || !numberIn(middle, ++at, '-', 10)) return std::nullopt;
        const std::size_t from = ++at;
        if (!numberIn(middle, at, '\0', 16) || at - from != 16) return std::nullopt;
    } else if (entry.kind == host::FolderEntry::Kind::Folder) {
        constexpr std::string_view kFront = "~kit";
        if (name.compare(0, kFront.size(), kFront) != 0) return std::nullopt;
        const std::string tail = name.substr(kFront.size());
        process = numberIn(tail, at, '-', 10);
        const std::size_t from = ++at;
        // `process` is tested first, so the tail is not read on from a place where the first
        // number failed.
        if (!process || !numberIn(tail, at, '\0', 16) || at - from != 16) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // unsigned long has 32 bits on Windows; a larger number would be cut down to the id of some
    // other process.
    if (*process > ULONG_MAX) return std::nullopt;
    return static_cast<unsigned long>(*process);
}

// A folder and all it holds, links themselves and never what they reach.
bool removeTree(const std::string& path) {
    // Contents go before the folder, which has to be empty to be removed. The first failure stops
    // the walk and leaves the rest in place.
    const auto entries = host::listFolder(path.c_str());
    if (!entries) return false;
    for (const host::FolderEntry& entry : *entries) {
        const std::string inside = joinPath(path, entry.name);
        // What is not listed as a folder may still have to be removed as one, such as a link to a
        // folder on Windows, hence the second try.
        const bool removed = entry.kind == host::FolderEntry::Kind::Folder
                                 ? removeTree(inside)
                                 : host::removeFile(inside.c_str()) || host::removeFolder(inside.c_str());
        if (!removed) return false;
    }
    return host::removeFolder(path.c_str());
}

}  // namespace

std::string pendingFolderName(const std::string& target, std::uint64_t random) {
    char suffix[64];
    // leftoverOf recognises this form, so the two must change together: the padding to 16 digits
    // is what it counts. At most 41 characters are written, well within the buffer.
    std::snprintf(suffix, sizeof suffix, "~kit%lu-%016llx", host::currentProcessId(),
                  static_cast<unsigned long long>(random));
    return folderPartOf(target) + suffix;
}

// Clearing up is a best effort: a folder that cannot be listed or a leftover that cannot be
// removed does not fail the command.
void removeLeftovers(const std::string& target) {
    const std::string folder = folderPartOf(target);
    const auto entries = host::listFolder(folder.empty() ? "." : folder.c_str());
    if (!entries) return;
    std::string removed;
    for (const host::FolderEntry& entry : *entries) {
        const std::optional<unsigned long> process = leftoverOf(entry);
        // This process's own pending outputs are passed over, since a run may have several at
        // once, and so are those of processes not known to have ended.
        if (!process || *process == host::currentProcessId() || !host::processHasEnded(*process)) continue;
        const std::string path = folder + entry.name;
        const bool gone = entry.kind == host::FolderEntry::Kind::Folder ? removeTree(path) : host::removeFile(path.c_str());
        if (gone) removed += (removed.empty() ? "" : ", ") + path;
    }
    if (!removed.empty()) std::fprintf(stderr, "ardane: removed what runs that ended left behind: %s\n", removed.c_str());
}

// `expected` and `version` describe what the target's name must still reach at commit. An empty
// `expected` means that no file was found there, and commit then requires that there still is
// none.
OutputFile::OutputFile(host::PendingOutput pending, std::string target, std::optional<host::FileId> expected,
                       std::optional<host::FileVersion> version, std::optional<host::Protection> protection)
    : pending(std::move(pending)), target(std::move(target)), expected(expected), version(version),
      protection(protection) {}

void OutputFile::commit() {
    const auto fail = [this](const std::string& message) {
        // Moved into a local so that the new file is dropped as the exception leaves. The message,
        // which may name its path, is already built by then.
        const host::PendingOutput dropped = std::move(pending);  // removed as it goes
        throw CommandFailure(message);
    };
    // Permissions are given while the file still has its pending name, so a failure leaves the
    // target untouched and the file never appears under that name without them.
    if (protection && !host::giveProtection(pending.path().c_str(), *protection))
        fail(systemFailure("cannot give " + pending.path() + " the permissions of " + target));
    // Checked last before the replacement, to catch changes made during the whole run. Versions
    // are compared only where a file was expected.
    if (host::identityOf(target.c_str()) != expected || (expected && host::versionOf(target.c_str()) != version))
        fail(target + ": another file has taken this name while ardane ran; it is left as it is");
    if (!pending.commit()) throw CommandFailure(systemFailure("cannot replace " + target));
}

namespace {

// A new file beside `target`, filled by `write` (false when a write fails)
// and closed.
OutputFile writeBesideWith(const std::string& target, const std::function<bool(host::File&)>& write) {
    // The refusals come before anything is created, so they leave nothing behind in the folder.
    if (host::isReadOnlyFile(target.c_str())) throw CommandFailure(systemFailure("cannot replace " + target));
    // A device or a pipe is where bytes go, not a file to put in its place
    // (a new file over /dev/null would take it from every program).
    if (host::isSpecialFile(target.c_str()))
        throw CommandFailure(target + " is a device or a named pipe; ardane writes its outputs as files");
    // Nor is a name among the devices, such as /dev/stdout sent to a file.
    const std::string folder = folderPartOf(target);
    if (host::isDeviceFolder(folder.empty() ? "." : folder.c_str()))
        throw CommandFailure(target + " is among the system's devices; ardane writes its outputs as files");
    // What the name reaches now, or the input read under it before.
    const std::optional<InputRead> read = inputsRead().find(target);
    // An earlier read's note wins over the present state, so a file changed since it was read is
    // noticed at commit. Without a note, the version is taken before the identity, so a swap
    // between the two calls gives a pair that commit refuses.
    const std::optional<host::FileVersion> version = read ? read->version : host::versionOf(target.c_str());
    const std::optional<host::FileId> expected = read ? read->id : host::identityOf(target.c_str());
    const std::optional<host::Protection> protection = host::protectionOf(target.c_str());
    removeLeftovers(target);
    std::optional<host::PendingOutput> pending = host::PendingOutput::create(target.c_str());
    if (!pending) throw CommandFailure(systemFailure("cannot create a new file beside " + target));
    // Closing counts as part of writing, since a system may report a failed write only then. It
    // also lets the file be reopened for the check and renamed on Windows.
    if (!write(pending->file()) || !pending->file().close())
        throw CommandFailure(systemFailure("cannot write " + pending->path()));
    return OutputFile(std::move(*pending), target, expected, version, protection);
}

}  // namespace

// The target is untouched until the result is committed; a result dropped without that takes its
// new file with it.
OutputFile writeBeside(const std::string& target, const Stretches& bytes) {
    return writeBesideWith(target, [&](host::File& file) { return writeStretches(file, bytes); });
}

OutputFile writeFedBeside(const std::string& target, const ByteFeed& bytes) {
    return writeBesideWith(target, [&](host::File& file) {
        bool written = true;
        bytes([&](std::span<const std::uint8_t> piece) {
            // After a failed write the remaining pieces are skipped, so `written` cannot turn true
            // again.
            if (written && !piece.empty()) written = file.writeAll(piece.data(), piece.size());
        });
        return written;
    });
}

// Reads the pending file by its path, so it belongs between writing and commit. The stretches must
// still view the same bytes that were written.
void checkWritten(const OutputFile& output, const Stretches& bytes) {
    if (!fileHolds(output.path(), bytes))
        throw CommandFailure(output.path() + ": what was read back differs from what was written");
}

void checkFedWritten(const OutputFile& output, const ByteFeed& bytes) {
    // Runs the feed a second time, so it must be repeatable and give the same bytes as it did for
    // the write.
    if (!fileHoldsFed(output.path(), bytes))
        throw CommandFailure(output.path() + ": what was read back differs from what was written");
}

void writeOutput(const std::string& target, const Stretches& bytes) {
    OutputFile output = writeBeside(target, bytes);
    // Compared before the commit: if the check throws, `output` is destroyed uncommitted and the
    // target keeps its old contents.
    checkWritten(output, bytes);
    output.commit();
}

}  // namespace ardane
