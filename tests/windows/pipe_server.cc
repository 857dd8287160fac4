// Serves a named pipe that nobody reads, or a slow reader, so that tests
// can see what the program does with a writer that makes little or no
// progress:
//
//   pipe_server NAME
//   pipe_server NAME BYTES MS
//
// Makes \\.\pipe\NAME (one instance, inbound, byte mode, 4 KiB of buffer)
// and prints "ready". With NAME alone it holds the pipe without ever
// reading until a line or the end of standard input arrives; a client may
// connect at any time in between. With BYTES and MS it waits for a client,
// reads at most BYTES bytes every MS milliseconds until the client closes
// the pipe, and then copies what it read to standard output.
// Exit codes: 0 done, 1 the pipe could not be made (the Win32 error on
// stderr), 2 usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads |pipe| at the pace given until its client closes it, and copies
// what came to standard output.
void ReadSlowly(HANDLE pipe, DWORD bytes, DWORD pause) {
  if (!ConnectNamedPipe(pipe, nullptr) &&
      GetLastError() != ERROR_PIPE_CONNECTED) {
    return;
  }
  std::string got;
  std::string buffer(bytes, '\0');
  DWORD read = 0;
  while (ReadFile(pipe, buffer.data(), bytes, &read, nullptr)) {
    got.append(buffer.data(), read);
    Sleep(pause);
  }
  // Byte for byte: the C library's stdout would turn LF into CR LF.
  std::fflush(stdout);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), got.data(),
            static_cast<DWORD>(got.size()), &written, nullptr);
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fputs("usage: pipe_server NAME [BYTES MS]\n", stderr);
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
  if (argc == 4) {
    long bytes = std::atol(argv[2]);
    long pause = std::atol(argv[3]);
    if (bytes <= 0 || pause < 0) {
      return 2;
    }
    ReadSlowly(pipe, static_cast<DWORD>(bytes), static_cast<DWORD>(pause));
    CloseHandle(pipe);
    return 0;
  }
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD got;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0 &&
         std::memchr(buffer, '\n', got) == nullptr) {
  }
  CloseHandle(pipe);
  return 0;
}
