// Starts a program with an exact command line from a given current
// directory, as a Windows shell would:
//
//   launch DIR|- COMMAND-LINE
//
// Started by wine64 directly, a program always sees its own name rewritten
// to a quoted full path in GetCommandLineA and argv[0]; started through
// CreateProcessA it sees COMMAND-LINE byte for byte ("VELKORN", ".\x.exe",
// "D:VELKORN.EXE"). A relative name is looked up from DIR, which therefore
// becomes this program's current directory first: CreateProcessA searches
// the parent's, not lpCurrentDirectory. Standard handles are inherited; the
// child's exit code is passed on. Exit 125 (error on stderr) when the child
// cannot be started; 2 for usage.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: launch DIR|- COMMAND-LINE\n", stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "-") != 0 && !SetCurrentDirectoryA(argv[1])) {
    std::fprintf(stderr, "launch: cannot enter %s: error %lu\n", argv[1],
                 GetLastError());
    return 125;
  }
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  // CreateProcessA may write to the command line it is given: argv[2] is
  // ours to lend.
  if (!CreateProcessA(nullptr, argv[2], nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "launch: cannot start %s: error %lu\n", argv[2],
                 GetLastError());
    return 125;
  }
  DWORD code = 125;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
