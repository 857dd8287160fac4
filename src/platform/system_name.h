// The name of the system the program is built for, as its version text
// shows it; chosen by the compiler's own predefined macros.
#ifndef VELKORN_PLATFORM_SYSTEM_NAME_H_
#define VELKORN_PLATFORM_SYSTEM_NAME_H_

#if defined(_WIN32)
#define VELKORN_SYSTEM_NAME "Win32"
#elif defined(__linux__)
#define VELKORN_SYSTEM_NAME "Linux"
#elif defined(__APPLE__) && defined(__MACH__)
#define VELKORN_SYSTEM_NAME "macOS"
#elif defined(__FreeBSD__)
#define VELKORN_SYSTEM_NAME "FreeBSD"
#elif defined(__NetBSD__)
#define VELKORN_SYSTEM_NAME "NetBSD"
#elif defined(__OpenBSD__)
#define VELKORN_SYSTEM_NAME "OpenBSD"
#elif defined(__DragonFly__)
#define VELKORN_SYSTEM_NAME "DragonFly"
#elif defined(__sun)
#define VELKORN_SYSTEM_NAME "Solaris"
#elif defined(_AIX)
#define VELKORN_SYSTEM_NAME "AIX"
#elif defined(__HAIKU__)
#define VELKORN_SYSTEM_NAME "Haiku"
#else
#define VELKORN_SYSTEM_NAME "POSIX"
#endif

#endif  // VELKORN_PLATFORM_SYSTEM_NAME_H_
