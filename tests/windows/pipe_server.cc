// Serves a named pipe that nobody reads, so that tests can see what the
// program does with a writer that makes no progress:
//
//   pipe_server NAME
//
// Makes \\.\pipe\NAME (one instance, inbound, byte mode, 4 KiB of buffer),
// prints "ready", and holds it without ever reading until a line or the end
// of standard input arrives. A client may connect at any time in between.
// Exit codes: 0 done, 1 the pipe could not be made (the Win32 error on
// stderr), 2 usage.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: pipe_server NAME\n", stderr);
    return 2;
  }
  std::string name = std::string("\\\\.\\pipe\\") + argv[1];
  HANDLE pipe =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "pipe_server: cannot make %s: error %lu\n",
                 name.c_str(), GetLastError());
    return 1;
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD got;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0 &&
         std::memchr(buffer, '\n', got) == nullptr) {
  }
  CloseHandle(pipe);
  return 0;
}
