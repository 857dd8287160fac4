// Holds a file open from another process, so that tests can see what the
// program does with a file that is busy:
//
//   hold_file PATH [ACCESS [SHARE]]
//
// ACCESS is r, w or rw (default w); SHARE is any of the letters r, w, d
// (FILE_SHARE_READ, _WRITE, _DELETE) or - for none (default r). The file is
// made if missing and never truncated; a folder is held as it is. Prints
// "ready" once the handle is open, then holds it until a line or the end of
// standard input arrives. Exit codes: 0 done, 1 the open failed (the Win32
// error on stderr), 2 usage.
//
// Under Wine, share modes hold only between programs of the same wineserver:
// a Linux process opens the file whatever this one holds.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "share_letters.h"

namespace {

bool ParseAccess(const char* text, DWORD* access) {
  if (std::strcmp(text, "r") == 0) {
    *access = GENERIC_READ;
  } else if (std::strcmp(text, "w") == 0) {
    *access = GENERIC_WRITE;
  } else if (std::strcmp(text, "rw") == 0) {
    *access = GENERIC_READ | GENERIC_WRITE;
  } else {
    return false;
  }
  return true;
}

// Returns at a newline, at the end of input or when input fails (a closed
// pipe reads as ERROR_BROKEN_PIPE, not as zero bytes).
void WaitForStdin() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD got;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (std::memchr(buffer, '\n', got) != nullptr) {
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  DWORD access = GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ;
  if (argc < 2 || argc > 4 || (argc > 2 && !ParseAccess(argv[2], &access)) ||
      (argc > 3 && !ParseShareLetters(argv[3], &share))) {
    std::fputs("usage: hold_file PATH [r|w|rw [rwd letters|-]]\n", stderr);
    return 2;
  }
  // A folder is opened as it is (one that is asked to be made if missing
  // is refused).
  DWORD attributes = GetFileAttributesA(argv[1]);
  bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  HANDLE file = CreateFileA(
      argv[1], access, share, nullptr, folder ? OPEN_EXISTING : OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1],
                 GetLastError());
    return 1;
  }
  // A pipe is fully buffered by the C library: without the flush the caller
  // would wait for "ready" forever.
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  WaitForStdin();
  CloseHandle(file);
  return 0;
}
