// What the packed-file commands share: a packed file is a u32
// little-endian original size, then an LZSS stream running to the end of
// the file, and a music archive such files back to back, the other
// direction of lzfile and lzmusic. Their sizes told in words, the same way
// in every command, and the stream of data packed and decoded again, here
// (packcommands.cpp); each command in a file of its own: pack.cpp,
// unpack.cpp, check.cpp, packmusic.cpp, added by addPackCommands.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "lzsspacker.h"
#include "packedfilecheck.h"
#include "shell/fileio.h"
#include "shell/progress.h"

namespace ardane::packed {

inline constexpr std::size_t kSizeFieldSize = 4;

// " (12.3%)": the stream's size as a share of the original.
std::string ratioText(std::uint64_t packed, std::uint64_t original);

// "1 byte", "2 bytes".
std::string count(std::uint64_t n, const char* one, const char* many);
std::string bytes(std::uint64_t n);

// "file F bytes, stream S bytes (R%)": a packed file's sizes, the same way
// in every command.
std::string sizesText(std::uint64_t file, std::uint64_t stream, std::uint64_t original);

// Why the file is not a whole packed file, in a few words; empty when it is.
std::string fault(const lzss::PackedFileCheck& check);

// The stream of `data`, decoded again under both stop rules and compared.
Bytes packStream(std::span<const std::uint8_t> data, bool fast, Progress& progress, std::uint64_t doneBefore,
                 LzssPacker::Ending ending, LzssPacker::Stats* stats = nullptr);

// The u32 little-endian size field, after what `out` holds.
void appendSizeField(Bytes& out, std::uint32_t size);

// Each command's options and callback, beside its work.
void addPackCommand(CLI::App& app);
void addUnpackCommand(CLI::App& app);
void addCheckCommand(CLI::App& app);
void addPackMusicCommand(CLI::App& app);

}  // namespace ardane::packed
