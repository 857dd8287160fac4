// The platform layer on Windows (Win32). Names from the configuration files
// are bytes in the system's ANSI code page; every file call takes them as
// wide full paths with the \\?\ prefix, which lifts the length limit.
#include <direct.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/read_some.h"
#include "platform/stand_in.h"

const char kPlatformSeparators[] = "\\/";
const char kPlatformProgressMark[] = "\xfe";  // a block in code page 437
const bool kPlatformHasDrives = true;
const bool kPlatformCrLfText = true;

namespace {

constexpr size_t kMinReadBuffer = 8192;
constexpr size_t kWriteChunk = 1 << 20;
// Room that the console and the log hold from the start: what the
// out-of-memory path writes fits without allocating.
constexpr size_t kReservedOutput = 4096;
// A write that may stall goes out in pieces of this size: small enough
// that a slow reader (a few hundred bytes a second) takes each one well
// within kStallLimitMilliseconds, so that time without progress is seen.
constexpr DWORD kStallPiece = 256;
// Virus scanners and indexers open a new file for a moment, which makes
// the final move fail: it is tried again for about this long in all.
constexpr DWORD kMoveRetryMilliseconds = 1000;
constexpr DWORD kMoveRetryPause = 50;
// The attributes that a new CTL file takes over from the old one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string program_name;
std::vector<std::string> parameters;

HANDLE AsHandle(PlatformHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

PlatformHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<PlatformHandle>(handle);
}

std::wstring Widen(std::string_view text, UINT code_page) {
  if (text.empty()) {
    return {};
  }
  int size = MultiByteToWideChar(code_page, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text, UINT code_page) {
  if (text.empty()) {
    return {};
  }
  int size = WideCharToMultiByte(code_page, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string narrow(static_cast<size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                      narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// Texts that the ANSI code page could not carry, each as converted: a "?"
// for every character it lacks. Never changed into a neighbour (a best
// fit would make "prog-\u03a9" "prog-O", another folder's name); a path
// that holds one of them names no file here.
std::vector<std::string> uncarried;

// |text| in the ANSI code page, character for character: what the code
// page lacks becomes "?", and |lost| is set.
std::string AnsiOf(std::wstring_view text, bool& lost) {
  if (text.empty()) {
    return {};
  }
  int length = static_cast<int>(text.size());
  BOOL used_default = FALSE;
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                 length, nullptr, 0, "?", &used_default);
  std::string narrow(static_cast<size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length,
                      narrow.data(), size, "?", &used_default);
  lost = used_default != FALSE;
  return narrow;
}

// |text| from the system in the program's narrow text (AnsiOf). Each part
// between separators that lost a character is noted as not carried: paths
// are made of such parts ([configdir] is a folder of the path it came
// from), and any path that holds one names no file here.
std::string ToAnsi(std::wstring_view text) {
  bool lost = false;
  std::string narrow = AnsiOf(text, lost);
  for (size_t start = 0; lost && start <= text.size();) {
    size_t end = std::min(text.find_first_of(L"\\/", start), text.size());
    bool part_lost = false;
    std::string part = AnsiOf(text.substr(start, end - start), part_lost);
    if (part_lost) {
      uncarried.push_back(part);
    }
    start = end + 1;
  }
  return narrow;
}

// PlatformWriter keeps the paths of a stand-in and its target as text: the
// wide names, in UTF-8 so that nothing of them is lost.
std::string Keep(const std::wstring& path) {
  return Narrow(path, CP_UTF8);
}

std::wstring Kept(const std::string& path) {
  return Widen(path, CP_UTF8);
}

// |path| as the file calls take it: the full path, made as the system makes
// it (from the current folder and drive, / read as \, trailing dots and
// blanks of the name cut), with the prefix that lifts the length limit
// (\\?\, or \\?\UNC\ for \\server\share). A device (NUL, COM1, \\.\pipe\x)
// and a path that has a prefix already stay as they are.
std::wstring SystemPath(std::string_view path) {
  std::wstring wide = Widen(path, CP_ACP);
  if (wide.empty() || wide.starts_with(L"\\\\?\\") ||
      wide.starts_with(L"\\\\.\\")) {
    return wide;
  }
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()),
                                full.data(), nullptr);
  if (size == 0 || size >= full.size()) {
    return wide;
  }
  full.resize(size);
  if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\")) {
    return full;
  }
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// The long name of the file open as |handle|, as the system gives it
// (\\?\ prefixed); empty when the system cannot tell.
std::wstring FinalPath(HANDLE handle) {
  std::wstring real(MAX_PATH, L'\0');
  DWORD size = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    size = GetFinalPathNameByHandleW(handle, real.data(),
                                     static_cast<DWORD>(real.size()),
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size < real.size()) {
      break;
    }
    real.resize(size);  // the size it needs, its NUL included
  }
  if (size == 0 || size >= real.size()) {
    return std::wstring();
  }
  real.resize(size);
  return real;
}

// Where a file made at |target| lands: |target| itself, or the missing
// file that a link there points at. Made and let go again at once (it
// goes with its handle, also when the run is killed), so that nothing of
// it stays. A link whose target is missing is seen by no query of its
// own under Wine, only by the file that it makes.
std::wstring WhereMadeFileLands(const std::wstring& target) {
  HANDLE made = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (made == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    // Another run may have put its file there meanwhile: that one is
    // looked at, never made and let go.
    HANDLE peek =
        CreateFileW(target.c_str(), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (peek != INVALID_HANDLE_VALUE) {
      std::wstring real = FinalPath(peek);
      CloseHandle(peek);
      return real.empty() ? target : real;
    }
    // The name is taken, yet it opens no file: a link to a missing one,
    // which Wine makes only without the exclusive create.
    made = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  if (made == INVALID_HANDLE_VALUE) {
    return target;  // no file can be made there: the stand-in fails too
  }
  std::wstring real = FinalPath(made);
  CloseHandle(made);
  return real.empty() ? target : real;
}

// The file that |target| names, links followed, by its long name as the
// system gives it (\\?\ prefixed): every spelling of an existing file comes
// to the same text. For a missing file, where it would be made: a link to
// a missing file stays a link.
std::wstring RealPath(const std::wstring& target) {
  HANDLE peek = CreateFileW(
      target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, 0, nullptr);
  if (peek == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? WhereMadeFileLands(target)
                                                  : target;
  }
  std::wstring real = FinalPath(peek);
  CloseHandle(peek);
  return real.empty() ? target : real;
}

std::wstring BaseNameOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Held from the open of a CTL file to the move of its stand-in over it: a
// file beside the target, open without sharing, that the system removes
// with its last handle (also when the run is killed). Every spelling of the
// target (another drive letter for the folder, a short name, the \\?\ form)
// and every session comes to that same file, so one run at a time writes
// the target; the old file itself is let go right before the move (Windows
// replaces no open file) and cannot serve.
HANDLE ctl_lock = INVALID_HANDLE_VALUE;

enum class LockResult { Taken, Held, Unusable };

// Takes the lock of |target|. Held: another run has it, or the folder
// cannot take it (missing, refused), which the stand-in then shows too.
// Unusable: a lock file is there that is no lock of a run (a folder of
// that name, a read-only file left by a restore), which only the sysop
// can remove.
LockResult TakeCtlLock(const std::wstring& target) {
  std::wstring lock = target + Widen(kPlatformLockSuffix, CP_UTF8);
  ctl_lock = CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                             FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
  if (ctl_lock != INVALID_HANDLE_VALUE) {
    return LockResult::Taken;
  }
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION ||
      GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return LockResult::Held;
  }
  return LockResult::Unusable;
}

void ReleaseCtlLock() {
  if (ctl_lock != INVALID_HANDLE_VALUE) {
    CloseHandle(ctl_lock);
    ctl_lock = INVALID_HANDLE_VALUE;
  }
}

// The stand-in being written, where the console's control handler (which
// runs on a thread of its own) can reach it.
SRWLOCK pending_lock = SRWLOCK_INIT;
bool pending = false;
HANDLE pending_handle = INVALID_HANDLE_VALUE;
std::wstring pending_path;

// Closes and removes the stand-in; true when there was one.
bool DropPending() {
  AcquireSRWLockExclusive(&pending_lock);
  bool had = pending;
  if (pending) {
    CloseHandle(pending_handle);
    DeleteFileW(pending_path.c_str());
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

// Waits on |changed| for at most |milliseconds|, |lock| held. A wait that
// fails for another reason than its time (it needs no memory, but its
// result is checked all the same) gives the other thread a moment with
// the lock free: the caller's loop checks its condition again, and never
// spins holding the lock.
void WaitChanged(CONDITION_VARIABLE& changed, SRWLOCK& lock,
                 DWORD milliseconds) {
  if (!SleepConditionVariableSRW(&changed, &lock, milliseconds, 0) &&
      GetLastError() != ERROR_TIMEOUT) {
    ReleaseSRWLockExclusive(&lock);
    Sleep(1);
    AcquireSRWLockExclusive(&lock);
  }
}

// A write to a pipe, console or device may wait for a reader for ever, and
// Windows has no way to wait for room in an inherited pipe: such writes
// are made by a thread of their own, and the run gives up on one that
// makes no progress for kStallLimitMilliseconds. A synchronous write shows
// no progress until it returns, so the thread writes small pieces, each
// of which a slow reader takes well within the limit. The thread is
// started with the program, while memory is plentiful (under memory
// pressure the system cannot always start one, and does not always say
// so), and its lock and condition variable need no memory at all.
struct StallWorker {
  HANDLE Thread = nullptr;
  SRWLOCK Lock = SRWLOCK_INIT;
  CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;
  // Under Lock: the text to write, and how far it got.
  HANDLE Handle = INVALID_HANDLE_VALUE;
  const char* Data = nullptr;
  size_t Size = 0;
  size_t Written = 0;
  bool Busy = false;       // the thread is writing Data
  bool Ok = false;         // the last text went out whole
  bool Abandoned = false;  // the run gave up: Data is no longer to be read
  // A write never came back: the thread stays in it until the process
  // ends, and every later write that may stall fails at once.
  bool Stuck = false;
  char Piece[kStallPiece];  // the thread's own copy of the piece it writes
};
StallWorker stall_worker;

DWORD WINAPI WritePieces(void*) {
  StallWorker& worker = stall_worker;
  AcquireSRWLockExclusive(&worker.Lock);
  for (;;) {
    while (!worker.Busy) {
      WaitChanged(worker.Changed, worker.Lock, INFINITE);
    }
    bool ok = true;
    while (ok && !worker.Abandoned && worker.Written < worker.Size) {
      // Copied under the lock: once the run gives up, Data may go.
      DWORD piece = static_cast<DWORD>(
          std::min<size_t>(worker.Size - worker.Written, kStallPiece));
      std::memcpy(worker.Piece, worker.Data + worker.Written, piece);
      HANDLE handle = worker.Handle;
      ReleaseSRWLockExclusive(&worker.Lock);
      ok = WriteAll(handle, worker.Piece, piece);
      AcquireSRWLockExclusive(&worker.Lock);
      if (ok) {
        worker.Written += piece;
      }
      WakeAllConditionVariable(&worker.Changed);
    }
    worker.Ok = ok && worker.Written == worker.Size;
    worker.Busy = false;
    WakeAllConditionVariable(&worker.Changed);
  }
}

// Writes all of |data| to a handle that may stall; false when the write
// makes no progress for kStallLimitMilliseconds, or fails.
bool WriteBounded(HANDLE handle, const char* data, size_t size) {
  StallWorker& worker = stall_worker;
  if (worker.Thread == nullptr) {
    return WriteAll(handle, data, size);  // no thread to spare: unbounded
  }
  AcquireSRWLockExclusive(&worker.Lock);
  // One writer at a time: the console and the CTL file may both be
  // written while the other's write is under way.
  while (worker.Busy && !worker.Stuck) {
    WaitChanged(worker.Changed, worker.Lock, INFINITE);
  }
  if (worker.Stuck) {
    ReleaseSRWLockExclusive(&worker.Lock);
    return false;
  }
  worker.Handle = handle;
  worker.Data = data;
  worker.Size = size;
  worker.Written = 0;
  worker.Abandoned = false;
  worker.Busy = true;
  WakeAllConditionVariable(&worker.Changed);
  size_t seen = 0;
  ULONGLONG progress_at = GetTickCount64();
  while (worker.Busy) {
    ULONGLONG now = GetTickCount64();
    if (worker.Written != seen) {
      seen = worker.Written;
      progress_at = now;
    }
    ULONGLONG idle = now - progress_at;
    if (idle >= kStallLimitMilliseconds) {
      break;
    }
    // The loop checks the clock, never the wait's result.
    WaitChanged(worker.Changed, worker.Lock,
                static_cast<DWORD>(kStallLimitMilliseconds - idle));
  }
  if (!worker.Busy) {
    bool ok = worker.Ok;
    ReleaseSRWLockExclusive(&worker.Lock);
    return ok;
  }
  // Take the write back where the system can; else leave it waiting.
  worker.Abandoned = true;
  ReleaseSRWLockExclusive(&worker.Lock);
  CancelSynchronousIo(worker.Thread);
  AcquireSRWLockExclusive(&worker.Lock);
  ULONGLONG given_up_at = GetTickCount64();
  while (worker.Busy && GetTickCount64() - given_up_at < 1000) {
    WaitChanged(worker.Changed, worker.Lock, 100);
  }
  worker.Stuck = worker.Busy;
  ReleaseSRWLockExclusive(&worker.Lock);
  return false;
}

// The writer thread behind PlatformWriteBehind.
struct BehindWriter {
  HANDLE Thread = nullptr;
  SRWLOCK Lock = SRWLOCK_INIT;
  CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;
  // Under Lock:
  PlatformWriter* File = nullptr;
  const std::string* Text = nullptr;  // handed over, not yet written
  bool OutOfMemory = false;
};
BehindWriter behind_writer;

DWORD WINAPI WriteBehind(void*) {
  BehindWriter& writer = behind_writer;
  AcquireSRWLockExclusive(&writer.Lock);
  for (;;) {
    while (writer.Text == nullptr) {
      WaitChanged(writer.Changed, writer.Lock, INFINITE);
    }
    PlatformWriter* file = writer.File;
    const std::string* text = writer.Text;
    ReleaseSRWLockExclusive(&writer.Lock);
    bool out_of_memory = false;
    try {
      // A failed write marks the file, which its owner reports.
      PlatformWrite(*file, *text);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    AcquireSRWLockExclusive(&writer.Lock);
    writer.OutOfMemory = writer.OutOfMemory || out_of_memory;
    writer.Text = nullptr;
    WakeAllConditionVariable(&writer.Changed);
  }
}

// Writes |data| where |file| ends. A file kept whole gets all of it or, cut
// back to its last whole piece, none.
void Emit(PlatformWriter& file, std::string_view data) {
  HANDLE handle = AsHandle(file.Handle);
  bool written = file.MayStall ? WriteBounded(handle, data.data(), data.size())
                               : WriteAll(handle, data.data(), data.size());
  if (written) {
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

// Whether writes to |handle| can wait on a reader: anything but a file.
bool MayStall(HANDLE handle) {
  return GetFileType(handle) != FILE_TYPE_DISK;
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

// Whether |name| is a stand-in's for the file named |base|. The file system
// ignores letter case, and so does this: a CTL file named in another case
// is the same file, and so are its stand-ins.
bool IsStandInOf(std::wstring_view name, std::wstring_view base) {
  int length = static_cast<int>(base.size());
  return name.size() > base.size() &&
         CompareStringOrdinal(name.data(), length, base.data(), length, TRUE) ==
             CSTR_EQUAL &&
         IsStandInName(Narrow(name.substr(base.size()), CP_UTF8), "");
}

// Removes the stand-ins of |target| that runs ended abruptly left behind. A
// live run holds its stand-in open without sharing, so the system refuses
// to delete that one; only files of exactly that name are tried.
void RemoveStaleStandIns(const std::wstring& target) {
  std::wstring base = BaseNameOf(target);
  std::wstring folder = target.substr(0, target.size() - base.size());
  WIN32_FIND_DATAW found;
  std::wstring pattern = target + Widen(kStandInMark, CP_UTF8) +
                         std::wstring(kStandInRandomPart, L'?');
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    bool plain_file =
        (found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain_file && IsStandInOf(found.cFileName, base)) {
      DeleteFileW((folder + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Whether the file |path| may be removed now: false, with the system's
// error, while a program holds it open without letting it go.
bool CanRemove(const std::wstring& path) {
  HANDLE probe =
      CreateFileW(path.c_str(), DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(probe);
  return true;
}

// Puts the finished stand-in |from| in the place of |to|. An old file there
// is replaced by ReplaceFileW, which carries its access list, owner and
// attributes over to the new one, as a mode and an owner are kept on
// POSIX; without an old file the stand-in is moved. A program that opened
// a file for a moment (a virus scanner, an indexer) makes either fail with
// "in use" or "access denied": it is tried again, for a bounded time.
// |old_gone| is set when the old file is gone and the stand-in, still
// under its own name, is all that is left of the CTL file.
bool MoveIntoPlace(const std::wstring& from, const std::wstring& to,
                   bool replace, bool& old_gone) {
  old_gone = false;
  for (DWORD waited = 0;; waited += kMoveRetryPause) {
    if (replace) {
      // Asked first whether the old file may go: Wine's ReplaceFileW
      // leaves a file of its own behind each time it finds it in use.
      if (CanRemove(to) &&
          ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
      }
    } else if (MoveFileExW(
                   from.c_str(), to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    DWORD error = GetLastError();
    if (replace && error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      // The old file is removed, the new one kept its own name: it is
      // moved into place, never deleted.
      old_gone = true;
      replace = false;
      continue;
    }
    if (replace && error == ERROR_FILE_NOT_FOUND) {
      replace = false;  // the old file went meanwhile: nothing to carry
      continue;
    }
    bool in_use = error == ERROR_SHARING_VIOLATION ||
                  error == ERROR_ACCESS_DENIED ||
                  error == ERROR_UNABLE_TO_REMOVE_REPLACED;
    if (!in_use || waited >= kMoveRetryMilliseconds) {
      return false;
    }
    Sleep(kMoveRetryPause);
  }
}

// |handle|, a device or pipe, as a file written as it is.
bool UseAsItIs(HANDLE handle, PlatformWriter& file) {
  file = PlatformWriter{};
  file.Handle = FromHandle(handle);
  file.MayStall = MayStall(handle);
  return true;
}

// Opens |target| once and tells what it is, before any lock is taken: a
// device or a pipe (NUL, COM1, \\.\pipe\x) is written in place on the
// handle returned, whatever the path's spelling; a disk file, or a name
// with nothing behind it yet, gives INVALID_HANDLE_VALUE and is replaced
// whole. |busy| is set for a device or pipe that cannot be opened now.
HANDLE OpenIfDevice(const std::wstring& target, bool& busy) {
  busy = false;
  // A pipe is opened once only: each open takes one of its instances.
  HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      return handle;
    }
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  // Refused for writing: a look without access tells a disk file (whose
  // writer or reader the file's own open runs into later) from a device.
  HANDLE peek = CreateFileW(
      target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, 0, nullptr);
  if (peek != INVALID_HANDLE_VALUE) {
    busy = GetFileType(peek) != FILE_TYPE_DISK;
    CloseHandle(peek);
  } else {
    busy = target.starts_with(L"\\\\.\\pipe\\");
  }
  return INVALID_HANDLE_VALUE;
}
}  // namespace

void PlatformAdviseLargeTable(void*, size_t) {}

void PlatformStartThreads() {
  // Without the first, writes that may stall are made without a bound;
  // without the second, the text is written as it is handed over.
  if (behind_writer.Thread != nullptr) {
    return;
  }
  stall_worker.Thread =
      CreateThread(nullptr, 64 * 1024, WritePieces, nullptr,
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  behind_writer.Thread =
      CreateThread(nullptr, 64 * 1024, WriteBehind, nullptr,
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

void PlatformWriteBehind(PlatformWriter& file, const std::string& text) {
  BehindWriter& writer = behind_writer;
  if (writer.Thread == nullptr) {
    PlatformWrite(file, text);
    return;
  }
  AcquireSRWLockExclusive(&writer.Lock);
  while (writer.Text != nullptr) {
    WaitChanged(writer.Changed, writer.Lock, INFINITE);
  }
  writer.File = &file;
  writer.Text = &text;
  WakeAllConditionVariable(&writer.Changed);
  ReleaseSRWLockExclusive(&writer.Lock);
}

bool PlatformWaitWrittenBehind() {
  BehindWriter& writer = behind_writer;
  if (writer.Thread == nullptr) {
    return true;
  }
  AcquireSRWLockExclusive(&writer.Lock);
  while (writer.Text != nullptr) {
    WaitChanged(writer.Changed, writer.Lock, INFINITE);
  }
  bool ok = !writer.OutOfMemory;
  writer.OutOfMemory = false;
  ReleaseSRWLockExclusive(&writer.Lock);
  return ok;
}

void PlatformOpenStandardStreams() {
  // A standard handle that is missing or not valid in this process gets the
  // null device: a handle value the run opens later may be that same value,
  // and the console's text must not go there.
  const DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                            STD_ERROR_HANDLE};
  for (DWORD stream : kStreams) {
    HANDLE handle = GetStdHandle(stream);
    SetLastError(NO_ERROR);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        (GetFileType(handle) != FILE_TYPE_UNKNOWN ||
         GetLastError() == NO_ERROR)) {
      continue;
    }
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) {
      SetStdHandle(stream, null);
    }
  }
}

void PlatformSetCommandLine(int, char**) {
  std::vector<std::string> words = SplitCommandLine(ToAnsi(GetCommandLineW()));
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

// Ctrl-C and its kin come on a thread of the system's own.
void PlatformHoldEndingSignals() {}
void PlatformReleaseEndingSignals() {}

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

bool PlatformChangeToProgramDir(const std::string&) {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = GetModuleFileNameW(nullptr, module.data(),
                                    static_cast<DWORD>(module.size()));
    if (size == 0) {
      return false;
    }
    if (size < module.size()) {
      module.resize(size);
      break;
    }
    module.resize(module.size() * 2);  // cut short: more room
  }
  size_t cut = module.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    return false;
  }
  // With its separator, so that a drive's root stays the root.
  return SetCurrentDirectoryW(module.substr(0, cut + 1).c_str()) != 0;
}

void PlatformSetDrive(int drive) {
  _chdrive(drive);
}

namespace {

// The system's own words for |error|, without the full stop and line end
// that close them.
std::string SystemErrorText(DWORD error) {
  char text[512];
  DWORD size =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, text, sizeof text, nullptr);
  while (size > 0 && (text[size - 1] == '.' || text[size - 1] == ' ' ||
                      text[size - 1] == '\r' || text[size - 1] == '\n')) {
    --size;
  }
  if (size == 0) {
    return "Error " + std::to_string(error);
  }
  return std::string(text, size);
}

// Why |path| could not be opened for reading, by the open's |error|.
ReadRefusal ReadRefusalFor(const std::wstring& path, DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_SHARING_VIOLATION:  // another program is writing it
    return ReadMissing;
  case ERROR_ACCESS_DENIED: {
    // A folder cannot be opened as a file: that is its kind, not a
    // permission.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return ReadNotRegular;
    }
    return ReadCannotOpen;
  }
  default:
    return ReadCannotOpen;
  }
}

}  // namespace

bool PlatformOpenRead(const std::string& path, PlatformReader& file,
                      size_t buffer_size) {
  file = PlatformReader{};
  // Others may read it too, nobody may write it while we do; a file that
  // someone holds open for writing cannot be opened at all.
  std::wstring name = SystemPath(TrimFileName(path));
  HANDLE handle =
      CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    file.Refusal = ReadRefusalFor(name, error);
    if (file.Refusal == ReadCannotOpen) {
      file.Reason = SystemErrorText(error);
    }
    return false;
  }
  // Only a file on disk has an end to read to: a pipe may never send one,
  // and a device such as NUL or CON is no text file.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    file.Refusal = ReadNotRegular;
    return false;
  }
  if (!GetFileSizeEx(handle, &size)) {
    size.QuadPart = 0;
  }
  file.Handle = FromHandle(handle);
  file.Size = static_cast<size_t>(std::max<LONGLONG>(size.QuadPart, 0));
  file.Buffer.resize(
      PlatformReadBufferSize(file.Size, buffer_size, kMinReadBuffer));
  return PlatformStartText(file);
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

PlatformOldState PlatformOpenOld(const PlatformWriter& file,
                                 PlatformOldFile& old, size_t buffer_size) {
  // Only a stand-in's target is a file of its own that was there before.
  if (file.TempPath.empty() || file.Target == kNoHandle) {
    return OldNone;
  }
  // We hold it for writing ourselves, and the lock beside it keeps other
  // runs away.
  HANDLE handle =
      CreateFileW(Kept(file.TargetPath).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return OldUnreadable;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) {
    size.QuadPart = 0;
  }
  old = PlatformOldFile{};
  old.Reader.Handle = FromHandle(handle);
  old.Reader.Size = static_cast<size_t>(std::max<LONGLONG>(size.QuadPart, 0));
  old.Reader.Buffer.resize(std::max(buffer_size, kMinReadBuffer));
  old.Reader.RawCopy = &old.Raw;
  // Read as every text file is: a mark skipped, UTF-16 refused.
  if (!PlatformStartText(old.Reader)) {
    return OldUnreadable;
  }
  return OldOpened;
}

void PlatformCloseRead(PlatformReader& file) {
  if (file.Handle != kNoHandle) {
    CloseHandle(AsHandle(file.Handle));
  }
  file = PlatformReader{};
}

bool PlatformCreateFile(const std::string& path, PlatformWriter& file) {
  std::string_view name = TrimFileName(path);
  if (name.empty()) {
    return false;  // names no file; the stand-in would land in "."
  }
  std::wstring target = SystemPath(name);
  bool busy = false;
  HANDLE device = OpenIfDevice(target, busy);
  if (device != INVALID_HANDLE_VALUE) {
    return UseAsItIs(device, file);
  }
  if (busy) {
    return false;
  }
  if (target.starts_with(L"\\\\.\\")) {
    target[2] = L'?';  // a file: the same name in the file form
  }
  // Through a link, the file it points at is replaced and the link stays.
  target = RealPath(target);
  switch (TakeCtlLock(target)) {
  case LockResult::Taken:
    break;
  case LockResult::Held:
    return false;  // another run is writing it
  case LockResult::Unusable:
    file = PlatformWriter{};
    file.LockUnusable = true;
    return false;
  }
  // The old file, held so that nobody writes it while the new one is made;
  // one that somebody else is writing cannot be had.
  HANDLE old = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (old == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
    ReleaseCtlLock();
    return false;
  }
  DWORD attributes = 0;
  if (old != INVALID_HANDLE_VALUE) {
    if (GetFileType(old) != FILE_TYPE_DISK) {
      ReleaseCtlLock();
      return UseAsItIs(old, file);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(old, &info)) {
      attributes = info.dwFileAttributes & kKeptAttributes;
    }
  }
  RemoveStaleStandIns(target);
  // Without sharing: the open stand-in tells other runs that it is alive.
  // It has the old file's attributes, as the new file must.
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring temp;
  for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE;
       ++attempt) {
    temp = target + Widen(kStandInMark, CP_UTF8) + Widen(RandomPart(), CP_UTF8);
    handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    if (old != INVALID_HANDLE_VALUE) {
      CloseHandle(old);
    }
    ReleaseCtlLock();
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
  file.TempPath = Keep(temp);
  file.TargetPath = Keep(target);
  return true;
}

bool PlatformOpenAppend(const std::string& path, PlatformWriter& file) {
  HANDLE handle = CreateFileW(
      SystemPath(TrimFileName(path)).c_str(), GENERIC_READ | GENERIC_WRITE,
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
  } else {
    file.MayStall = true;
  }
  file.Buffer.reserve(kReservedOutput);
  return true;
}

PlatformWriter& PlatformConsole() {
  static PlatformWriter console = [] {
    PlatformWriter writer;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
      writer.Handle = FromHandle(out);
      writer.MayStall = MayStall(out);
    }
    writer.Buffer.reserve(kReservedOutput);
    return writer;
  }();
  return console;
}

void PlatformWriteConsoleNow(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    return;
  }
  bool may_stall = MayStall(out);
  // Windows text, a line at a time: each line feed leaves as CR LF.
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    bool line_end = end < text.size();
    std::string_view piece = line_end ? "\r\n" : "";
    bool written = may_stall ? WriteBounded(out, text.data(), end) &&
                                   WriteBounded(out, piece.data(), piece.size())
                             : WriteAll(out, text.data(), end) &&
                                   WriteAll(out, piece.data(), piece.size());
    if (!written || !line_end) {
      return;
    }
    text.remove_prefix(end + 1);
  }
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
  // A stand-in that is only removed need not reach the disk.
  if (ok && !file.KeepTarget && !FlushFileBuffers(handle)) {
    ok = false;
  }
  // The names are made before the lock is taken: running out of memory
  // there must not leave it held.
  std::wstring temp = Kept(file.TempPath);
  std::wstring target = Kept(file.TargetPath);
  AcquireSRWLockExclusive(&pending_lock);
  pending = false;
  if (!CloseHandle(handle)) {
    ok = false;
  }
  // The old file is let go only now, right before it is replaced.
  if (file.Target != kNoHandle) {
    CloseHandle(AsHandle(file.Target));
  }
  bool old_gone = false;
  if (ok && !file.KeepTarget) {
    ok = MoveIntoPlace(temp, target, file.Target != kNoHandle, old_gone);
  }
  // Kept: the old file is the new one already. A stand-in whose old file
  // is gone is the only copy left and stays.
  if ((!ok && !old_gone) || file.KeepTarget) {
    DeleteFileW(temp.c_str());
  }
  ReleaseSRWLockExclusive(&pending_lock);
  ReleaseCtlLock();
  SetConsoleCtrlHandler(RemovePendingOnControl, FALSE);
  file = PlatformWriter{};
  return ok;
}

void PlatformRemoveUnfinished() {
  if (DropPending()) {
    SetConsoleCtrlHandler(RemovePendingOnControl, FALSE);
  }
  ReleaseCtlLock();
}

const char kPlatformOsName[] = "WIN";
const bool kPlatformEnvironmentIgnoresCase = true;

std::optional<std::string> PlatformGetEnv(const std::string& name) {
  std::wstring wide_name = Widen(name, CP_ACP);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(NO_ERROR);
    DWORD size = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                         static_cast<DWORD>(value.size()));
    if (size == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return ToAnsi(value);
    }
    value.resize(size);  // the room it needs, its NUL included
  }
}

std::vector<std::pair<std::string, std::string>> PlatformEnvironment() {
  std::vector<std::pair<std::string, std::string>> variables;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) {
    return variables;
  }
  // Entries end in a NUL each, the block in an empty one. Entries that
  // start with "=" are the shell's drive directories, not variables.
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    std::wstring_view text(entry);
    size_t equals = text.find(L'=', 1);
    if (text.front() != L'=' && equals != std::wstring_view::npos) {
      variables.emplace_back(ToAnsi(text.substr(0, equals)),
                             ToAnsi(text.substr(equals + 1)));
    }
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

bool PlatformCarries(std::string_view text) {
  for (const std::string& lost : uncarried) {
    if (text.find(lost) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string PlatformAbsolutePath(const std::string& path) {
  // The wide call, so that a path of any length has an answer.
  std::wstring name = Widen(TrimFileName(path), CP_ACP);
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return std::string();
  }
  std::wstring absolute(size, L'\0');
  DWORD written =
      GetFullPathNameW(name.c_str(), size, absolute.data(), nullptr);
  if (written == 0 || written >= size) {
    return std::string();
  }
  absolute.resize(written);
  return ToAnsi(absolute);
}

std::string PlatformFileKey(const PlatformReader& file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(file.Handle), &info)) {
    return std::string();
  }
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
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
