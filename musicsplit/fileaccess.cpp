/*
 * Reads whole input files and writes segment files, turning a failed host call into a SplitFailure
 * that carries the text to show. A RunInputs holds the identities of the run's inputs, and the
 * SegmentFile constructor asks it about a name before anything is created under it. Where the
 * system's own error text is shown, its code is fetched right after the failed call, before
 * another call can change it.
 */
#include "fileaccess.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "host/syserror.h"

namespace offsplit {

namespace {

host::File openSegmentFile(const std::string& name, const RunInputs& inputs) {
    std::optional<host::File> file;
    // The test must come before createReplacing, which would already have put a new file in the
    // input's place. A refused name leaves `file` empty and so ends in the same message as a
    // failed create.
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

std::vector<std::uint8_t> readWholeFile(const std::string& name) {
    std::optional<host::File> file = host::openInput(name.c_str(), host::Sharing::Read);
    if (!file) {
        const int code = host::lastSystemError();
        if (code == host::errorCode(host::KnownError::notRegularFile)) return {};
        throw fileFailure(name, code);
    }
    const std::optional<std::uint64_t> size = file->size();
    if (!size) throw fileFailure(name, host::lastSystemError());

    std::vector<std::uint8_t> contents;
    // The size is whatever the file system reports, so resize may throw for lack of memory or for
    // a length no vector can have; both become an out-of-memory failure under the file's name.
    try {
        contents.resize(static_cast<std::size_t>(*size));
    } catch (const std::bad_alloc&) {
        throw fileFailure(name, host::errorCode(host::KnownError::outOfMemory));
    } catch (const std::length_error&) {
        throw fileFailure(name, host::errorCode(host::KnownError::outOfMemory));
    }
    const std::optional<std::size_t> got = file->read(contents.data(), contents.size());
    if (!got) throw fileFailure(name, host::lastSystemError());
    // The file ended before its size: a short read is a failed read.
    if (*got < contents.size()) throw fileFailure(name, host::errorCode(host::KnownError::endedEarly));
    return contents;
}

RunInputs::RunInputs(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::optional<host::FileId> id = host::identityOf(name.c_str());
        // A name that yields no identity is left out without an error.
        if (id) ids.push_back(*id);
    }
}

bool RunInputs::holds(const std::string& name) const {
    if (ids.empty()) return false;
    // Looked up anew on each call, since what a name refers to can change during the run.
    const std::optional<host::FileId> id = host::identityOf(name.c_str());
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
