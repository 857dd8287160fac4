// One file operation from a second process, to check what another process's
// open handle (hold_file) allows:
//
//   share_probe read PATH [SHARE]   CreateFileA(GENERIC_READ, SHARE)
//   share_probe write PATH [SHARE]  CreateFileA(GENERIC_WRITE, SHARE)
//   share_probe replace SRC DST     MoveFileExA(MOVEFILE_REPLACE_EXISTING)
//   share_probe delete PATH         DeleteFileA
//
// SHARE is any of the letters r, w, d or - for none, as for hold_file;
// default r. An open must allow the holder's access too, so a probe that
// shares everything tells what the holder's share mode alone allows.
// Prints "ok" or "error N" (the Win32 error) and exits 0 or 1; 2 for usage.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "share_letters.h"

namespace {

bool OpenWith(const char* path, DWORD access, DWORD share) {
  HANDLE file = CreateFileA(path, access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool done;
  bool open =
      argc >= 3 && argc <= 4 &&
      (std::strcmp(argv[1], "read") == 0 || std::strcmp(argv[1], "write") == 0);
  DWORD share = FILE_SHARE_READ;
  if (open && (argc == 3 || ParseShareLetters(argv[3], &share))) {
    done = OpenWith(argv[2], argv[1][0] == 'r' ? GENERIC_READ : GENERIC_WRITE,
                    share);
  } else if (argc == 4 && std::strcmp(argv[1], "replace") == 0) {
    done = MoveFileExA(argv[2], argv[3], MOVEFILE_REPLACE_EXISTING);
  } else if (argc == 3 && std::strcmp(argv[1], "delete") == 0) {
    done = DeleteFileA(argv[2]);
  } else {
    std::fputs(
        "usage: share_probe read|write PATH [rwd letters|-] | delete PATH | "
        "replace SRC DST\n",
        stderr);
    return 2;
  }
  if (done) {
    std::puts("ok");
    return 0;
  }
  std::printf("error %lu\n", GetLastError());
  return 1;
}
