// The console and the standard streams: every program's output is exact
// bytes, and the LZSS decoder reads its input a byte at a time.
#pragma once

#include <cstdio>

namespace host {

// Standard output and standard error carry bytes exactly as written: on
// Windows they are switched from text to binary mode (no "\r\n" for "\n").
// Called first thing by every program.
void prepareConsole();

// Whether the stream is a terminal (a console on Windows) that a person
// reads, rather than a file or a pipe.
bool isTerminal(std::FILE* stream);

// The next byte of the stream, or EOF, without taking the stream's lock:
// a stream is read by one thread only (the decoder's, which owns it). Inline, for the decoder's
// loop over every byte; the one place where the platforms part in a header.
#ifdef _WIN32
inline int readByteUnlocked(std::FILE* in) { return _fgetc_nolock(in); }
#else
inline int readByteUnlocked(std::FILE* in) { return getc_unlocked(in); }
#endif

}  // namespace host
