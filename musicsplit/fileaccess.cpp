/*
 * Wraps the host's file calls so that a failed size query, read, create, write or close leaves as
 * a SplitFailure. RunInputs records the identities of the input files first, and each SegmentFile
 * is checked against them before it is created; then come its writes and its close.
 */
#include "fileaccess.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "host/syserror.h"

namespace offsplit {

namespace {

host::File openSegmentFile(const std::string& name, const RunInputs& inputs) {
    std::optional<host::File> file;
    // The check must come before the create, which would already have replaced the input. A held
    // name leaves `file` empty and so fails like a refused create.
    if (!inputs.holds(name)) file = host::createReplacing(name.c_str());
    if (!file) throw SplitFailure("Cannot open or create file '" + name + "'");
    return std::move(*file);
}

}  // namespace

SplitFailure fileFailure(const std::string& name, int code) {
    return SplitFailure(name + ": " + host::systemErrorText(code));
}

std::uint64_t fileSizeByName(const std::string& name) {
    const std::optional<std::uint64_t> size = host::sizeOfName(name.c_str());
    if (!size) throw fileFailure(name, host::lastSystemError());
    return *size;
}

host::ByteBuffer archiveContents(const std::string& name) {
    host::WholeFile read = host::readWholeFile(name.c_str(), {.sharing = host::Sharing::Read});
    // Taken straight after the read, before another call can change it.
    const int code = host::lastSystemError();
    if (read.step == host::WholeFileStep::Open && code == host::errorCode(host::KnownError::notRegularFile)) return {};
    if (!read.read()) throw fileFailure(name, code);
    return std::move(read.bytes);
}

RunInputs::RunInputs(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::optional<host::FileId> id = host::identityOf(name.c_str());
        // A name without an identity is left out, so it protects nothing.
        if (id) ids.push_back(*id);
    }
}

bool RunInputs::holds(const std::string& name) const {
    if (ids.empty()) return false;
    const std::optional<host::FileId> id = host::identityOf(name.c_str());
    // A name that has no identity now cannot be one of the inputs.
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

SegmentFile::SegmentFile(const std::string& name, const RunInputs& inputs) : file(openSegmentFile(name, inputs)) {}

void SegmentFile::writeAll(const std::uint8_t* data, std::size_t size) {
    if (!file.writeAll(data, size)) throw SplitFailure("unable to write to stream");
}

void SegmentFile::close() {
    if (!file.close()) throw SplitFailure("unable to write to stream");
}

}  // namespace offsplit
