// Between the shared text reader and each system's files: the read by which
// the reader reaches the system, and the shared start of every open.
#ifndef VELKORN_PLATFORM_READ_SOME_H_
#define VELKORN_PLATFORM_READ_SOME_H_

#include <cstddef>

#include "platform/platform.h"

// Reads up to |size| bytes into |data|: the count read, 0 at the end of the
// file, -1 when the read fails.
std::ptrdiff_t PlatformReadSome(PlatformHandle handle, char* data, size_t size);

// The buffer a reader gets for a file of |file_size| bytes: room for the
// whole file and its end, but no more than |wanted| and never less than
// |minimum|.
size_t PlatformReadBufferSize(size_t file_size, size_t wanted, size_t minimum);

// Reads the first bytes of |file|, just opened with its buffer in place,
// and looks at the text's form: a UTF-8 byte-order mark is skipped; UTF-16
// closes the file and is refused (false, Refusal ReadUtf16).
bool PlatformStartText(PlatformReader& file);

#endif  // VELKORN_PLATFORM_READ_SOME_H_
