// Starts a program with an exact command line from a given current
// directory, as a Windows shell would:
//
//   launch [-nostd] DIR|- COMMAND-LINE [PROGRAM]
//
// Started by wine64 directly, a program always sees its own name rewritten
// to a quoted full path in GetCommandLineA and argv[0]; started through
// CreateProcessW it sees COMMAND-LINE as given ("VELKORN", ".\x.exe",
// "D:VELKORN.EXE"), in its ANSI form where it asks for that. The words are
// taken wide, so that names outside the ANSI code page reach the system. A
// relative name is looked up from DIR, which therefore becomes this program's
// current directory first: CreateProcessW searches the parent's, not
// lpCurrentDirectory. With PROGRAM, that file runs whatever COMMAND-LINE's
// first word says, as exec's argv[0] allows on POSIX: a test may then name a
// program that is not there.
//
// Standard handles are inherited; with -nostd the child has none. (A child
// cannot be given a value that is no handle of its own, as a parent that
// closed its standard handles would pass on: Wine clears such a value.)
// The child's exit code is passed on. The
// child is ended with this program (a job that dies with its last handle),
// so that a test that kills the launcher kills the run. Exit 125 (error on
// stderr) when the child cannot be started; 2 for usage.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool no_std =
      argv != nullptr && argc > 1 && std::wcscmp(argv[1], L"-nostd") == 0;
  if (no_std) {
    ++argv;
    --argc;
  }
  if (argv == nullptr || (argc != 3 && argc != 4)) {
    std::fputs("usage: launch [-nostd] DIR|- COMMAND-LINE [PROGRAM]\n", stderr);
    return 2;
  }
  if (std::wcscmp(argv[1], L"-") != 0 && !SetCurrentDirectoryW(argv[1])) {
    std::fprintf(stderr, "launch: cannot enter %ls: error %lu\n", argv[1],
                 GetLastError());
    return 125;
  }
  // Without a job the child would outlive a launcher killed by the test.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    std::memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
  }
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  if (no_std) {
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three left null
  }
  // CreateProcessW may write to the command line it is given: argv[2] is
  // ours to lend. Suspended until it is in the job, so that nothing of it
  // runs outside.
  // Wine fails a start with ERROR_INTERNAL_ERROR when the new process dies
  // while Wine is still setting it up, before any of its own code runs:
  // the emulator's hiccup, not a result of the program under test, so it
  // is tried again.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (CreateProcessW(argc == 4 ? argv[3] : nullptr, argv[2], nullptr, nullptr,
                       TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                       &process)) {
      error = ERROR_SUCCESS;
      break;
    }
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR) {
      break;
    }
    Sleep(200);
  }
  if (error != ERROR_SUCCESS) {
    std::fprintf(stderr, "launch: cannot start %ls: error %lu\n", argv[2],
                 error);
    return 125;
  }
  if (job != nullptr) {
    AssignProcessToJobObject(job, process.hProcess);
  }
  ResumeThread(process.hThread);
  DWORD code = 125;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
