// The one operation by which the shared text reader reaches the system.
#ifndef VELKORN_PLATFORM_READ_SOME_H_
#define VELKORN_PLATFORM_READ_SOME_H_

#include <cstddef>

#include "platform/platform.h"

// Reads up to |size| bytes into |data|: the count read, 0 at the end of the
// file, -1 when the read fails.
std::ptrdiff_t PlatformReadSome(PlatformHandle handle, char* data, size_t size);

#endif  // VELKORN_PLATFORM_READ_SOME_H_
