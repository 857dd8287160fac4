// The platform layer on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/platform.h"

const char kPlatformSeparator = '/';
const char kPlatformProgressMark[] = "\xe2\x96\xa0";  // U+25A0 in UTF-8
const bool kPlatformHasDrives = false;

namespace {

constexpr size_t kMinReadBuffer = 8192;
constexpr size_t kWriteChunk = 1 << 20;
// Text of this size is written without passing the buffer.
constexpr size_t kDirectWrite = 1 << 16;

int Fd(PlatformHandle handle) {
  return static_cast<int>(handle);
}

std::string program_name;
std::vector<std::string> parameters;

// The stand-in being written, where a signal handler can reach it: the
// signals that end the run remove it first, so that no half-written file
// is left behind.
char pending_path[PATH_MAX + 16];
volatile sig_atomic_t pending = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction saved_actions[std::size(kEndingSignals)];

extern "C" void RemovePendingAndEnd(int sig) {
  if (pending) {
    unlink(pending_path);
    pending = 0;
  }
  // Then end as the signal would have ended us.
  signal(sig, SIG_DFL);
  raise(sig);
}

void BlockEndingSignals(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) {
    sigaddset(&set, sig);
  }
  sigprocmask(SIG_BLOCK, &set, &old);
}

void SetPending(const std::string& path) {
  std::memcpy(pending_path, path.c_str(), path.size() + 1);
  pending = 1;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &saved_actions[i]);
    // A signal ignored from the start (nohup) stays ignored.
    if (saved_actions[i].sa_handler != SIG_IGN) {
      struct sigaction action {};
      action.sa_handler = RemovePendingAndEnd;
      sigemptyset(&action.sa_mask);
      sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
}

// Renames (|rename_to| set) or removes the stand-in with the ending signals
// held back, so that a signal never finds it half dealt with.
bool SettlePending(const char* rename_to) {
  sigset_t old;
  BlockEndingSignals(old);
  bool ok = rename_to ? rename(pending_path, rename_to) == 0 : false;
  if (!ok) {
    unlink(pending_path);
  }
  pending = 0;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &saved_actions[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// The directory part of |path|, "." when it has none.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a symbolic link points (links followed to the end), the path itself
// when it is none. A dangling link gives the path its last link names, so
// that the file is created there.
std::string ResolveLinks(const std::string& path) {
  std::string target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      break;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) {
      break;
    }
    std::string next(link, static_cast<size_t>(n));
    if (next.front() != '/') {
      next = DirectoryOf(target) + "/" + next;
    }
    target = next;
  }
  return target;
}

// Opens the existing file |path| for writing and locks it against other
// writers; -2 when there is no such file, -1 when it cannot be had. The
// lock must be on the file the path names once we hold it: a run that has
// just replaced it leaves a locked but unlinked file behind.
int LockExisting(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Non-blocking, so that a pipe without a reader fails instead of
    // waiting for one.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return errno == ENOENT ? -2 : -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

// Makes what was renamed into |directory| survive a crash of the system.
void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Opens with a non-blocking lock; a lock held elsewhere counts as a failure
// to open, as a file shared deny-write would on the original platform.
int OpenLocked(const std::string& path, int flags, int lock) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  if (flock(fd, lock | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Moves the unread rest to the front, reads more and decodes it.
void FillReader(PlatformReader& file) {
  std::vector<char>& buffer = file.Buffer;
  if (file.Start > 0) {
    std::memmove(buffer.data(), buffer.data() + file.Start,
                 file.End - file.Start);
    file.Ready -= file.Start;
    file.End -= file.Start;
    file.Start = 0;
  }
  ssize_t n;
  do {
    n = read(Fd(file.Handle), buffer.data() + file.End,
             buffer.size() - file.End);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Not the end of the file: what follows is unknown, so the reader
    // must not take what it has for the whole.
    file.Failed = true;
    file.AtEof = true;
    return;
  }
  if (n == 0) {
    file.AtEof = true;
  } else {
    file.End += static_cast<size_t>(n);
  }
  DecodedSpan span =
      DecodeText(buffer.data(), file.Ready, file.End, file.AtEof);
  file.Ready = span.Ready;
  file.End = span.End;
  file.NextNul = file.NulLimit = 0;  // the bytes have moved
}

// Where the line [start, end) of the buffer ends its text: at its first
// NUL, if it has one.
size_t TextEnd(PlatformReader& file, size_t start, size_t end) {
  if (file.NextNul < start ||
      (file.NextNul == file.NulLimit && file.NulLimit < end)) {
    const char* base = file.Buffer.data();
    const void* nul = std::memchr(base + start, '\0', file.Ready - start);
    file.NulLimit = file.Ready;
    file.NextNul = nul ? static_cast<const char*>(nul) - base : file.NulLimit;
  }
  return std::min(file.NextNul, end);
}

}  // namespace

void PlatformAdviseLargeTable(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = kLargeTableAlign;
  uintptr_t start = reinterpret_cast<uintptr_t>(data);
  uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > begin) {
    // Only advice: where it is refused the table works all the same.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

void PlatformSetCommandLine(int argc, char** argv) {
  program_name = argc > 0 && argv[0] ? argv[0] : "";
  parameters.assign(argv + std::min(argc, 1), argv + argc);
}

const std::string& PlatformProgramName() {
  return program_name;
}

const std::vector<std::string>& PlatformParameters() {
  return parameters;
}

void PlatformIgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void PlatformBeep() {
  PlatformFlush(PlatformConsole());
  WriteAll(STDERR_FILENO, "\a", 1);
}

PlatformTime PlatformLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  PlatformTime t;
  t.Year = local.tm_year + 1900;
  t.Month = local.tm_mon + 1;
  t.Day = local.tm_mday;
  t.Weekday = local.tm_wday;
  t.Hour = local.tm_hour;
  t.Minute = local.tm_min;
  t.Second = local.tm_sec;
  return t;
}

void PlatformChangeDir(const std::string& directory) {
  // A program in the root directory leaves an empty directory part.
  int ignored = chdir(directory.empty() ? "/" : directory.c_str());
  (void)ignored;
}

void PlatformSetDrive(int) {}

bool PlatformOpenRead(const std::string& path, PlatformReader& file,
                      size_t buffer_size) {
  int fd = OpenLocked(std::string(TrimFileName(path)), O_RDONLY, LOCK_SH);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  file = PlatformReader{};
  file.Handle = fd;
  file.Size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  file.Buffer.resize(std::max(buffer_size, kMinReadBuffer));
  return true;
}

bool PlatformReadLine(PlatformReader& file, std::string_view& line) {
  for (;;) {
    if (file.Failed) {
      return false;
    }
    const char* base = file.Buffer.data() + file.Start;
    size_t available = file.Ready - file.Start;
    const void* lf = std::memchr(base, '\n', std::min(available, kMaxLineRead));
    size_t length;
    if (lf) {
      length = static_cast<const char*>(lf) - base + 1;
    } else if (available >= kMaxLineRead) {
      length = kMaxLineRead;
    } else if (file.AtEof) {
      if (available == 0) {
        return false;
      }
      length = available;
    } else {
      FillReader(file);
      continue;
    }
    size_t start = file.Start;
    file.Start += length;
    line = std::string_view(base, TextEnd(file, start, file.Start) - start);
    return true;
  }
}

void PlatformCloseRead(PlatformReader& file) {
  if (Fd(file.Handle) >= 0) {
    close(Fd(file.Handle));
  }
  file = PlatformReader{};
}

bool PlatformCreateFile(const std::string& path, PlatformWriter& file) {
  // Replace what a symbolic link points at, not the link.
  std::string target = ResolveLinks(std::string(TrimFileName(path)));
  int target_fd = LockExisting(target);
  if (target_fd == -1) {
    return false;
  }
  struct stat st;
  if (target_fd >= 0 && (fstat(target_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    // A device or a pipe is written as it is: there is no file to keep,
    // and renaming over it would replace the device itself.
    fcntl(target_fd, F_SETFL, fcntl(target_fd, F_GETFL) & ~O_NONBLOCK);
    file = PlatformWriter{};
    file.Handle = target_fd;
    return true;
  }
  // The new text goes to a stand-in beside the target and replaces it only
  // when complete, so that a failed or interrupted run leaves the old file
  // as it was (or none, where there was none).
  std::string temp = target + ".XXXXXX";
  if (temp.size() >= sizeof pending_path) {
    if (target_fd >= 0) {
      close(target_fd);
    }
    return false;
  }
  sigset_t old;
  BlockEndingSignals(old);
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // a fresh name, never a user's
  if (fd >= 0) {
    SetPending(temp);
    flock(fd, LOCK_EX | LOCK_NB);  // new and unshared: it cannot be held
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    if (target_fd >= 0) {
      close(target_fd);
    }
    return false;
  }
  // The new file keeps the old one's permissions and, where we may, its
  // owner; a new one gets what creating it directly would have given.
  if (target_fd >= 0) {
    fchmod(fd, st.st_mode & 07777);
    int ignored = fchown(fd, st.st_uid, st.st_gid);
    (void)ignored;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  file = PlatformWriter{};
  file.Handle = fd;
  file.Target = std::max(target_fd, -1);
  file.TempPath = temp;
  file.TargetPath = target;
  return true;
}

bool PlatformOpenAppend(const std::string& path, PlatformWriter& file) {
  int fd = OpenLocked(std::string(TrimFileName(path)),
                      O_RDWR | O_CREAT | O_APPEND, LOCK_EX);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = 0;
    if (pread(fd, &last, 1, st.st_size - 1) == 1 && last == 0x1A) {
      int ignored = ftruncate(fd, st.st_size - 1);
      (void)ignored;
    }
  }
  file = PlatformWriter{};
  file.Handle = fd;
  return true;
}

PlatformWriter& PlatformConsole() {
  static PlatformWriter console = [] {
    PlatformWriter writer;
    writer.Handle = STDOUT_FILENO;
    return writer;
  }();
  return console;
}

void PlatformWrite(PlatformWriter& file, std::string_view text) {
  // POSIX text is the bytes themselves: a line feed stays a line feed.
  if (file.Failed || file.Handle == kNoHandle) {
    return;
  }
  if (text.size() < kDirectWrite) {
    file.Buffer.append(text);
    if (file.Buffer.size() >= kWriteChunk) {
      PlatformFlush(file);
    }
    return;
  }
  // Large enough to go out at once, without a copy into the buffer.
  PlatformFlush(file);
  if (!file.Failed && !WriteAll(Fd(file.Handle), text.data(), text.size())) {
    file.Failed = true;
  }
}

void PlatformFlush(PlatformWriter& file) {
  if (!file.Failed && Fd(file.Handle) >= 0 &&
      !WriteAll(Fd(file.Handle), file.Buffer.data(), file.Buffer.size())) {
    file.Failed = true;
  }
  file.Buffer.clear();
}

bool PlatformCloseWrite(PlatformWriter& file) {
  PlatformFlush(file);
  bool ok = !file.Failed;
  if (Fd(file.Handle) >= 0) {
    if (!file.TempPath.empty() && ok && fsync(Fd(file.Handle)) != 0) {
      ok = false;
    }
    if (close(Fd(file.Handle)) != 0) {
      ok = false;
    }
  }
  if (!file.TempPath.empty()) {
    ok = SettlePending(ok ? file.TargetPath.c_str() : nullptr);
    if (ok) {
      SyncDirectory(DirectoryOf(file.TargetPath));
    }
  }
  if (file.Target != kNoHandle) {
    close(Fd(file.Target));  // held until the new file is in place
  }
  file = PlatformWriter{};
  return ok;
}

void PlatformRemoveUnfinished() {
  if (pending) {
    SettlePending(nullptr);
  }
}
