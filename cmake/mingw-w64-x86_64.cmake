# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers, tested
# under Wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Packages: g++-mingw-w64-x86-64-posix and wine64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELKORN_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model is the one with std::thread and std::mutex in
# libstdc++; the win32 model of GCC 12 lacks them.
set(CMAKE_C_COMPILER ${VELKORN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELKORN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELKORN_MINGW_TRIPLE}-windres)

# Headers and libraries only from the MinGW tree, never the host's (a
# find_package(GTest) must not pick up the Linux build); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELKORN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, so that the .exe runs on a bare Windows without
# libgcc_s_seh-1.dll, libstdc++-6.dll or libwinpthread-1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and try_run start Windows programs through Wine, with a prefix kept
# inside the build tree so that builds never share or touch ~/.wine.
if(NOT DEFINED VELKORN_WINE_DIR)
  set(VELKORN_WINE_DIR "${CMAKE_BINARY_DIR}/wine")
endif()
get_filename_component(VELKORN_WINE_ENV
  "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-env.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VELKORN_WINE_ENV};${VELKORN_WINE_DIR};run")
