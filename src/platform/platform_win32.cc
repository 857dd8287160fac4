// The platform layer on Windows (Win32, ANSI functions: the bytes of the
// configuration files name files as they stand in the system's code page).
#include <direct.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/read_some.h"
#include "platform/stand_in.h"

const char kPlatformSeparator = '\\';
const char kPlatformProgressMark[] = "\xfe";  // a block in code page 437
const bool kPlatformHasDrives = true;

namespace {

constexpr size_t kMinReadBuffer = 8192;
constexpr size_t kWriteChunk = 1 << 20;
// Room that the console and the log hold from the start: what the
// out-of-memory path writes fits without allocating.
constexpr size_t kReservedOutput = 4096;

std::string program_name;
std::vector<std::string> parameters;

HANDLE AsHandle(PlatformHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

PlatformHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<PlatformHandle>(handle);
}

// Held from the open of a CTL file to the move of its stand-in over it:
// the old file is let go right before the move (Windows replaces no open
// file), and another run must not take it in that moment.
HANDLE ctl_mutex = nullptr;

// A name for |target| that every run gives the same file, whatever path
// it was named by: a hash of its full path in upper case, since the file
// system ignores case and a path may be longer than a mutex name.
std::string MutexNameFor(const std::string& target) {
  std::string full(GetFullPathNameA(target.c_str(), 0, nullptr, nullptr) + 1,
                   '\0');
  DWORD size = GetFullPathNameA(target.c_str(), static_cast<DWORD>(full.size()),
                                full.data(), nullptr);
  full.resize(size < full.size() ? size : 0);
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (char c : full.empty() ? target : full) {
    char upper = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    hash = (hash ^ static_cast<unsigned char>(upper)) * 1099511628211ULL;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\velkorn-ctl-%016llx",
                static_cast<unsigned long long>(hash));
  return name;
}

// Takes the CTL file's mutex; false when another run holds it.
bool TakeCtlMutex(const std::string& target) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexNameFor(target).c_str());
  if (mutex == nullptr) {
    return false;
  }
  DWORD got = WaitForSingleObject(mutex, 0);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  ctl_mutex = mutex;
  return true;
}

void ReleaseCtlMutex() {
  if (ctl_mutex != nullptr) {
    ReleaseMutex(ctl_mutex);
    CloseHandle(ctl_mutex);
    ctl_mutex = nullptr;
  }
}

// The stand-in being written, where the console's control handler (which
// runs on a thread of its own) can reach it.
SRWLOCK pending_lock = SRWLOCK_INIT;
bool pending = false;
HANDLE pending_handle = INVALID_HANDLE_VALUE;
std::string pending_path;

// Closes and removes the stand-in; true when there was one.
bool DropPending() {
  AcquireSRWLockExclusive(&pending_lock);
  bool had = pending;
  if (pending) {
    CloseHandle(pending_handle);
    DeleteFileA(pending_path.c_str());
    pending = false;
  }
  ReleaseSRWLockExclusive(&pending_lock);
  return had;
}

// Ctrl-C, Ctrl-Break and closing the console window end the run as the
// system would, but not before the stand-in is gone.
BOOL WINAPI RemovePendingOnControl(DWORD) {
  DropPending();
  return FALSE;  // the next handler, the system's, ends the process
}

std::string BaseNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Writes |data| where |file| ends. A file kept whole gets all of it or, cut
// back to its last whole piece, none.
void Emit(PlatformWriter& file, std::string_view data) {
  HANDLE handle = AsHandle(file.Handle);
  if (WriteAll(handle, data.data(), data.size())) {
    file.Committed += data.size();
    return;
  }
  if (file.KeepWhole) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(file.Committed);
    if (SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) {
      SetEndOfFile(handle);
    }
  }
  file.Failed = true;
}

// Six letters or digits that this process has not used yet; the system
// refuses a name that exists, so they need only be unlikely.
std::string RandomPart() {
  static std::uint64_t state = [] {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  }();
  constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string part;
  for (size_t i = 0; i < kStandInRandomPart; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    part += kDigits[(state >> 33) % (sizeof kDigits - 1)];
  }
  return part;
}

// Removes the stand-ins of |target| that runs ended abruptly left behind. A
// live run holds its stand-in open without sharing, so the system refuses
// to delete that one; only files of exactly that name are tried.
void RemoveStaleStandIns(const std::string& target) {
  std::string base = BaseNameOf(target);
  std::string prefix = target.substr(0, target.size() - base.size());
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(
      (target + std::string(kStandInMark) + "??????").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    bool plain_file =
        (found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain_file && IsStandInName(found.cFileName, base)) {
      DeleteFileA((prefix + found.cFileName).c_str());
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

void PlatformAdviseLargeTable(void*, size_t) {}

void PlatformOpenStandardStreams() {
  // Windows hands out no handle in the place of a closed standard one:
  // a missing console is written to as nothing.
}

void PlatformSetCommandLine(int, char**) {
  std::vector<std::string> words = SplitCommandLine(GetCommandLineA());
  program_name = words.empty() ? "" : words.front();
  if (!words.empty()) {
    parameters.assign(words.begin() + 1, words.end());
  }
}

const std::string& PlatformProgramName() {
  return program_name;
}

const std::vector<std::string>& PlatformParameters() {
  return parameters;
}

void PlatformIgnoreWriteSignals() {}

void PlatformBeep() {
  PlatformFlush(PlatformConsole());
  Beep(1000, 100);
}

PlatformTime PlatformLocalTime() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  PlatformTime t;
  t.Year = local.wYear;
  t.Month = local.wMonth;
  t.Day = local.wDay;
  t.Weekday = local.wDayOfWeek;
  t.Hour = local.wHour;
  t.Minute = local.wMinute;
  t.Second = local.wSecond;
  return t;
}

void PlatformChangeDir(const std::string& directory) {
  // A program in a drive's root leaves an empty directory part.
  SetCurrentDirectoryA(directory.empty() ? "\\" : directory.c_str());
}

void PlatformSetDrive(int drive) {
  _chdrive(drive);
}

bool PlatformOpenRead(const std::string& path, PlatformReader& file,
                      size_t buffer_size) {
  // Others may read it too, nobody may write it while we do; a file that
  // someone holds open for writing cannot be opened at all.
  HANDLE handle = CreateFileA(
      std::string(TrimFileName(path)).c_str(), GENERIC_READ, FILE_SHARE_READ,
      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  LARGE_INTEGER size{};
  if (GetFileType(handle) == FILE_TYPE_DISK && !GetFileSizeEx(handle, &size)) {
    size.QuadPart = 0;
  }
  file = PlatformReader{};
  file.Handle = FromHandle(handle);
  file.Size = static_cast<size_t>(std::max<LONGLONG>(size.QuadPart, 0));
  file.Buffer.resize(std::max(buffer_size, kMinReadBuffer));
  return true;
}

std::ptrdiff_t PlatformReadSome(PlatformHandle handle, char* data,
                                size_t size) {
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
  if (!ReadFile(AsHandle(handle), data, wanted, &got, nullptr)) {
    // A pipe whose writer is done has ended, not failed.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

void PlatformCloseRead(PlatformReader& file) {
  if (file.Handle != kNoHandle) {
    CloseHandle(AsHandle(file.Handle));
  }
  file = PlatformReader{};
}

bool PlatformCreateFile(const std::string& path, PlatformWriter& file) {
  std::string target(TrimFileName(path));
  if (target.empty()) {
    return false;  // names no file; the stand-in would land in "."
  }
  if (!TakeCtlMutex(target)) {
    return false;  // another run is writing it
  }
  // The old file, held so that nobody writes it while the new one is made;
  // one that somebody else is writing cannot be had.
  HANDLE old = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (old == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
    ReleaseCtlMutex();
    return false;
  }
  if (old != INVALID_HANDLE_VALUE && GetFileType(old) != FILE_TYPE_DISK) {
    // A device (NUL, a printer port, a pipe) is written as it is.
    ReleaseCtlMutex();
    file = PlatformWriter{};
    file.Handle = FromHandle(old);
    return true;
  }
  RemoveStaleStandIns(target);
  // Without sharing: the open stand-in tells other runs that it is alive.
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string temp;
  for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE;
       ++attempt) {
    temp = target + std::string(kStandInMark) + RandomPart();
    handle = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    if (old != INVALID_HANDLE_VALUE) {
      CloseHandle(old);
    }
    ReleaseCtlMutex();
    return false;
  }
  AcquireSRWLockExclusive(&pending_lock);
  pending = true;
  pending_handle = handle;
  pending_path = temp;
  ReleaseSRWLockExclusive(&pending_lock);
  SetConsoleCtrlHandler(RemovePendingOnControl, TRUE);
  file = PlatformWriter{};
  file.Handle = FromHandle(handle);
  file.Target = old == INVALID_HANDLE_VALUE ? kNoHandle : FromHandle(old);
  file.TempPath = temp;
  file.TargetPath = target;
  return true;
}

bool PlatformOpenAppend(const std::string& path, PlatformWriter& file) {
  HANDLE handle = CreateFileA(
      std::string(TrimFileName(path)).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  file = PlatformWriter{};
  file.Handle = FromHandle(handle);
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    LARGE_INTEGER size{};
    GetFileSizeEx(handle, &size);
    if (size.QuadPart > 0) {
      LARGE_INTEGER last;
      last.QuadPart = size.QuadPart - 1;
      char byte = 0;
      DWORD got = 0;
      if (SetFilePointerEx(handle, last, nullptr, FILE_BEGIN) &&
          ReadFile(handle, &byte, 1, &got, nullptr) && got == 1 &&
          byte == 0x1A) {
        SetFilePointerEx(handle, last, nullptr, FILE_BEGIN);
        SetEndOfFile(handle);
        size = last;
      }
    }
    LARGE_INTEGER end{};
    SetFilePointerEx(handle, end, nullptr, FILE_END);
    file.KeepWhole = true;
    file.Committed = static_cast<std::uint64_t>(size.QuadPart);
  }
  file.Buffer.reserve(kReservedOutput);
  return true;
}

PlatformWriter& PlatformConsole() {
  static PlatformWriter console = [] {
    PlatformWriter writer;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    writer.Handle = out == nullptr || out == INVALID_HANDLE_VALUE
                        ? kNoHandle
                        : FromHandle(out);
    writer.Buffer.reserve(kReservedOutput);
    return writer;
  }();
  return console;
}

void PlatformWrite(PlatformWriter& file, std::string_view text) {
  // Windows text: every line feed leaves as CR LF.
  if (file.Failed || file.Handle == kNoHandle) {
    return;
  }
  AppendEncodedText(file.Buffer, text);
  if (file.Buffer.size() >= kWriteChunk) {
    PlatformFlush(file);
  }
}

void PlatformFlush(PlatformWriter& file) {
  if (!file.Failed && file.Handle != kNoHandle && !file.Buffer.empty()) {
    Emit(file, file.Buffer);
  }
  file.Buffer.clear();
}

bool PlatformCloseWrite(PlatformWriter& file) {
  PlatformFlush(file);
  bool ok = !file.Failed;
  if (file.TempPath.empty()) {
    if (file.Handle != kNoHandle && !CloseHandle(AsHandle(file.Handle))) {
      ok = false;
    }
    file = PlatformWriter{};
    return ok;
  }
  HANDLE handle = AsHandle(file.Handle);
  if (ok && !FlushFileBuffers(handle)) {
    ok = false;
  }
  AcquireSRWLockExclusive(&pending_lock);
  pending = false;
  if (!CloseHandle(handle)) {
    ok = false;
  }
  // The old file is let go only now, right before it is replaced.
  if (file.Target != kNoHandle) {
    CloseHandle(AsHandle(file.Target));
  }
  if (ok) {
    ok = MoveFileExA(file.TempPath.c_str(), file.TargetPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) {
    DeleteFileA(file.TempPath.c_str());
  }
  ReleaseSRWLockExclusive(&pending_lock);
  ReleaseCtlMutex();
  SetConsoleCtrlHandler(RemovePendingOnControl, FALSE);
  file = PlatformWriter{};
  return ok;
}

void PlatformRemoveUnfinished() {
  if (DropPending()) {
    SetConsoleCtrlHandler(RemovePendingOnControl, FALSE);
  }
  ReleaseCtlMutex();
}

const char kPlatformOsName[] = "WIN";
const bool kPlatformEnvironmentIgnoresCase = true;

std::optional<std::string> PlatformGetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::pair<std::string, std::string>> PlatformEnvironment() {
  std::vector<std::pair<std::string, std::string>> variables;
  char* block = GetEnvironmentStringsA();
  if (!block) {
    return variables;
  }
  // Entries end in a NUL each, the block in an empty one. Entries that
  // start with "=" are the shell's drive directories, not variables.
  for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
    std::string_view text(entry);
    size_t equals = text.find('=', 1);
    if (text.front() != '=' && equals != std::string_view::npos) {
      variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  FreeEnvironmentStringsA(block);
  return variables;
}

std::string PlatformAbsolutePath(const std::string& path) {
  std::string name(TrimFileName(path));
  DWORD size = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return std::string();
  }
  std::string absolute(size, '\0');
  DWORD written =
      GetFullPathNameA(name.c_str(), size, absolute.data(), nullptr);
  if (written == 0 || written >= size) {
    return std::string();
  }
  absolute.resize(written);
  return absolute;
}

bool PlatformSameFile(const PlatformReader& a, const PlatformReader& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(AsHandle(a.Handle), &first) &&
         GetFileInformationByHandle(AsHandle(b.Handle), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}
