// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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
#include <new>
#include <string_view>

#include "platform/platform.h"
#include "platform/read_some.h"
#include "platform/stand_in.h"

const char kPlatformSeparators[] = "/";
const char kPlatformProgressMark[] = "\xe2\x96\xa0";  // U+25A0 in UTF-8
const bool kPlatformHasDrives = false;
const bool kPlatformCrLfText = false;

namespace {

constexpr size_t kMinReadBuffer = 8192;
// Room that the console and the log hold from the start: what the
// out-of-memory path writes fits without allocating.
constexpr size_t kReservedOutput = 4096;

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

// The descriptor of this process that |path| names (/dev/stdout,
// /dev/fd/3, /proc/self/fd/3 and the like), or -1 for any other path.
int DescriptorNamed(std::string_view path) {
  constexpr std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout",
                                            "/dev/stderr"};
  for (int fd = 0; fd < 3; ++fd) {
    if (path == kStandard[fd]) {
      return fd;
    }
  }
  std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (!path.starts_with(prefix)) {
      continue;
    }
    std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return -1;
    }
    return std::stoi(std::string(digits));
  }
  return -1;
}

// Whether the kernel's protected-symlinks rule lets us follow the link
// |link| (|st| its lstat): not one in a sticky, world-writable directory
// that is owned neither by us nor by the directory's owner, which is how a
// link planted by another user in /tmp looks.
bool MayFollow(const std::string& link, const struct stat& st) {
  struct stat dir;
  if (stat(DirectoryOf(link).c_str(), &dir) != 0) {
    return false;
  }
  bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || st.st_uid == geteuid() || st.st_uid == dir.st_uid;
}

// Where a path leads once its symbolic links are followed to the end.
struct LinkTarget {
  std::string Path;      // the path itself when it is no link
  int Descriptor = -1;   // the path or a link on the way names this one
  bool Refused = false;  // a link on the way must not be followed
};

// A dangling link gives the path its last link names, so that the file is
// created there.
LinkTarget ResolveLinks(const std::string& path) {
  LinkTarget result;
  result.Path = path;
  for (int depth = 0; depth < 40; ++depth) {
    result.Descriptor = DescriptorNamed(result.Path);
    if (result.Descriptor >= 0) {
      break;  // its link text would name a pipe or a file elsewhere
    }
    struct stat st;
    if (lstat(result.Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      break;
    }
    if (!MayFollow(result.Path, st)) {
      result.Refused = true;
      break;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(result.Path.c_str(), link, sizeof link - 1);
    if (n <= 0) {
      break;
    }
    std::string next(link, static_cast<size_t>(n));
    if (next.front() != '/') {
      next = DirectoryOf(result.Path) + "/" + next;
    }
    result.Path = next;
  }
  return result;
}

// Removes the stand-ins of |target| that runs ended by SIGKILL or a power
// cut left behind. A live run holds its stand-in locked from the moment it
// exists; one that can be locked is nobody's. Only regular files of exactly
// that name are touched.
void RemoveStaleStandIns(const std::string& target) {
  std::string directory = DirectoryOf(target);
  size_t slash = target.rfind('/');
  std::string_view base = std::string_view(target).substr(
      slash == std::string::npos ? 0 : slash + 1);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    if (!IsStandInName(entry->d_name, base)) {
      continue;
    }
    std::string path = directory + "/" + entry->d_name;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    struct stat held;
    struct stat named;
    // Still the file we hold once the lock is ours: then nobody has it.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(listing);
}

// Opens the existing file |path| for writing and locks it against other
// writers; -2 when there is no such file, -1 when it cannot be had. The
// lock must be on the file the path names once we hold it: a run that has
// just replaced it leaves a locked but unlinked file behind.
int LockExisting(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Non-blocking, so that a pipe without a reader fails instead of
    // waiting for one; no link that was put in place since we looked.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      return errno == ENOENT ? -2 : -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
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

// Writes all of |data|. Where |may_stall|, a write waits for room at most
// kStallLimitMilliseconds and is no larger than the room that waiting
// promises, so that a reader that stopped reading cannot hold the run.
bool WriteAll(int fd, const char* data, size_t size, bool may_stall) {
  while (size > 0) {
    size_t piece = size;
    if (may_stall) {
      pollfd wanted{fd, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&wanted, 1, kStallLimitMilliseconds);
      } while (ready < 0 && errno == EINTR);
      if (ready <= 0) {
        return false;
      }
      piece = std::min<size_t>(size, PIPE_BUF);
    }
    ssize_t n = write(fd, data, piece);
    if (n < 0) {
      if (errno == EINTR || (may_stall && errno == EAGAIN)) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes |data| where |file| ends. A file kept whole gets all of it or, cut
// back to its last whole piece, none.
void Emit(PlatformWriter& file, std::string_view data) {
  if (WriteAll(Fd(file.Handle), data.data(), data.size(), file.MayStall)) {
    file.Committed += data.size();
    return;
  }
  if (file.KeepWhole) {
    int ignored =
        ftruncate(Fd(file.Handle), static_cast<off_t>(file.Committed));
    (void)ignored;
  }
  file.Failed = true;
}

// Whether writes to |fd| can wait on a reader: anything but a plain file.
bool MayStall(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

}  // namespace

namespace {

sigset_t mask_before_hold;

}  // namespace

void PlatformHoldEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) {
    sigaddset(&set, sig);
  }
  pthread_sigmask(SIG_BLOCK, &set, &mask_before_hold);
}

void PlatformReleaseEndingSignals() {
  pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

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

namespace {

// The writer thread behind PlatformWriteBehind. Its mutex and condition
// variable are set up statically: no wait needs memory.
struct BehindWriter {
  bool Started = false;
  pthread_t Thread{};
  pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t Changed = PTHREAD_COND_INITIALIZER;
  // Under Lock:
  PlatformWriter* File = nullptr;
  const std::string* Text = nullptr;  // handed over, not yet written
  bool OutOfMemory = false;
};
BehindWriter behind_writer;

void* WriteBehind(void*) {
  BehindWriter& writer = behind_writer;
  pthread_mutex_lock(&writer.Lock);
  for (;;) {
    while (writer.Text == nullptr) {
      pthread_cond_wait(&writer.Changed, &writer.Lock);
    }
    PlatformWriter* file = writer.File;
    const std::string* text = writer.Text;
    pthread_mutex_unlock(&writer.Lock);
    bool out_of_memory = false;
    try {
      // A failed write marks the file, which its owner reports.
      PlatformWrite(*file, *text);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    pthread_mutex_lock(&writer.Lock);
    writer.OutOfMemory = writer.OutOfMemory || out_of_memory;
    writer.Text = nullptr;
    pthread_cond_broadcast(&writer.Changed);
  }
  return nullptr;
}

void WaitUntilWritten(BehindWriter& writer) {
  while (writer.Text != nullptr) {
    pthread_cond_wait(&writer.Changed, &writer.Lock);
  }
}

}  // namespace

void PlatformStartThreads() {
  // Made with the ending signals held back, which it keeps: they stay the
  // main thread's. A small stack: it only hands text to the system.
  if (behind_writer.Started) {
    return;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return;  // the text is then written as it is handed over
  }
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  sigset_t old;
  BlockEndingSignals(old);
  behind_writer.Started = pthread_create(&behind_writer.Thread, &attributes,
                                         WriteBehind, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attributes);
}

void PlatformWriteBehind(PlatformWriter& file, const std::string& text) {
  BehindWriter& writer = behind_writer;
  if (!writer.Started) {
    PlatformWrite(file, text);
    return;
  }
  pthread_mutex_lock(&writer.Lock);
  WaitUntilWritten(writer);
  writer.File = &file;
  writer.Text = &text;
  pthread_cond_broadcast(&writer.Changed);
  pthread_mutex_unlock(&writer.Lock);
}

bool PlatformWaitWrittenBehind() {
  BehindWriter& writer = behind_writer;
  if (!writer.Started) {
    return true;
  }
  pthread_mutex_lock(&writer.Lock);
  WaitUntilWritten(writer);
  bool ok = !writer.OutOfMemory;
  writer.OutOfMemory = false;
  pthread_mutex_unlock(&writer.Lock);
  return ok;
}

void PlatformOpenStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor: this one.
      int null = open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        close(null);
      }
    }
  }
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
  WriteAll(STDERR_FILENO, "\a", 1, MayStall(STDERR_FILENO));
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

bool PlatformChangeToProgramDir(const std::string& named) {
  // A program in the root directory leaves an empty directory part.
  int ignored = chdir(named.empty() ? "/" : named.c_str());
  (void)ignored;
  return true;
}

void PlatformSetDrive(int) {}

bool PlatformOpenRead(const std::string& path, PlatformReader& file,
                      size_t buffer_size) {
  file = PlatformReader{};
  // Without waiting: opening a FIFO that nobody writes would block for ever.
  int fd = open(std::string(TrimFileName(path)).c_str(),
                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      file.Refusal = ReadMissing;
    } else {
      file.Refusal = ReadCannotOpen;
      file.Reason = std::strerror(error);
    }
    return false;
  }
  // Only a regular file has an end to read to: a pipe may never send one,
  // and a device such as /dev/zero never ends.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    file.Reason = std::strerror(errno);
    close(fd);
    file.Refusal = ReadCannotOpen;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    file.Refusal = ReadNotRegular;
    return false;
  }
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    close(fd);
    file.Refusal = ReadMissing;  // another program is writing it
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) {
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  file.Handle = fd;
  file.Size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  file.Buffer.resize(
      PlatformReadBufferSize(file.Size, buffer_size, kMinReadBuffer));
  return PlatformStartText(file);
}

PlatformOldState PlatformOpenOld(const PlatformWriter& file,
                                 PlatformOldFile& old, size_t buffer_size) {
  // Only a stand-in's target is a file of its own that was there before.
  if (file.TempPath.empty() || file.Target == kNoHandle) {
    return OldNone;
  }
  // Our own lock on the target keeps other runs away; a shared lock of
  // ours would conflict with it. What the path names must still be the
  // file we hold.
  int fd = open(file.TargetPath.c_str(),
                O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return OldUnreadable;
  }
  struct stat held;
  struct stat opened;
  if (fstat(Fd(file.Target), &held) != 0 || fstat(fd, &opened) != 0 ||
      held.st_dev != opened.st_dev || held.st_ino != opened.st_ino) {
    close(fd);
    return OldUnreadable;
  }
  old = PlatformOldFile{};
  old.Reader.Handle = fd;
  old.Reader.Size = static_cast<size_t>(std::max<off_t>(opened.st_size, 0));
  old.Reader.Buffer.resize(std::max(buffer_size, kMinReadBuffer));
  old.Reader.RawCopy = &old.Raw;
  // Read as every text file is: a mark skipped, UTF-16 refused.
  if (!PlatformStartText(old.Reader)) {
    return OldUnreadable;
  }
  return OldOpened;
}

void PlatformCloseRead(PlatformReader& file) {
  if (Fd(file.Handle) >= 0) {
    close(Fd(file.Handle));
  }
  file = PlatformReader{};
}

namespace {

// A device, a pipe or a descriptor of ours is written as it is: there is no
// file to keep, and renaming over it would replace the device itself.
bool UseAsItIs(int fd, PlatformWriter& file) {
  file = PlatformWriter{};
  file.Handle = fd;
  file.MayStall = MayStall(fd);
  return true;
}

// Makes the stand-in for |target| and locks it; -1 when it cannot be made.
int MakeStandIn(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = target + std::string(kStandInMark) + "XXXXXX";
    if (temp.size() >= sizeof pending_path) {
      return -1;
    }
    sigset_t old;
    BlockEndingSignals(old);
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // a fresh name, never a user's
    if (fd < 0) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      return -1;
    }
    // Another run's sweep may have found it in the moment before our lock
    // and taken it: then it is gone or going, and we take another name.
    struct stat held;
    bool ours = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
                held.st_nlink > 0;
    if (ours) {
      SetPending(temp);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (ours) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

}  // namespace

bool PlatformCreateFile(const std::string& path, PlatformWriter& file) {
  std::string name(TrimFileName(path));
  if (name.empty()) {
    return false;  // names no file; the stand-in would land in "."
  }
  // Replace what a symbolic link points at, not the link.
  LinkTarget resolved = ResolveLinks(name);
  if (resolved.Refused) {
    return false;
  }
  if (resolved.Descriptor >= 0) {
    int fd = fcntl(resolved.Descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
      if (fd >= 0) {
        close(fd);
      }
      return false;
    }
    // It may be where the console goes: what was said so far comes first.
    PlatformFlush(PlatformConsole());
    return UseAsItIs(fd, file);
  }
  const std::string& target = resolved.Path;
  int target_fd = LockExisting(target);
  if (target_fd == -1) {
    return false;
  }
  struct stat st;
  if (target_fd >= 0 && (fstat(target_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    // Opened without waiting only to find a reader; the writes may wait,
    // bounded. (A descriptor of ours keeps its flags: they are shared.)
    fcntl(target_fd, F_SETFL, fcntl(target_fd, F_GETFL) & ~O_NONBLOCK);
    return UseAsItIs(target_fd, file);
  }
  // The new text goes to a stand-in beside the target and replaces it only
  // when complete, so that a failed or interrupted run leaves the old file
  // as it was (or none, where there was none).
  RemoveStaleStandIns(target);
  std::string temp;
  int fd = MakeStandIn(target, temp);
  if (fd < 0) {
    if (target_fd >= 0) {
      close(target_fd);
    }
    return false;
  }
  // The new file keeps the old one's owner and group where we may, each on
  // its own (a group we belong to can be kept when the owner cannot), then
  // its permissions, which a change of owner may have cut; a new one gets
  // what creating it directly would have given.
  if (target_fd >= 0) {
    int ignored = fchown(fd, st.st_uid, static_cast<gid_t>(-1));
    ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)ignored;
    fchmod(fd, st.st_mode & 07777);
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
  std::string name(TrimFileName(path));
  // Never waiting: a pipe nobody reads fails to open (write-only, so that
  // we are not its reader ourselves) instead of hanging the run.
  struct stat st;
  bool plain = stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  int flags = plain ? O_RDWR | O_CREAT | O_APPEND : O_WRONLY;
  int fd = OpenLocked(name, flags | O_NONBLOCK, LOCK_EX);
  if (fd < 0) {
    return false;
  }
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) != plain) {
    close(fd);  // changed under us
    return false;
  }
  file = PlatformWriter{};
  file.Handle = fd;
  if (!plain) {
    file.MayStall = true;
  } else {
    if (st.st_size > 0) {
      char last = 0;
      if (pread(fd, &last, 1, st.st_size - 1) == 1 && last == 0x1A) {
        int ignored = ftruncate(fd, st.st_size - 1);
        (void)ignored;
        --st.st_size;
      }
    }
    file.KeepWhole = true;
    file.Committed = static_cast<std::uint64_t>(st.st_size);
  }
  file.Buffer.reserve(kReservedOutput);
  return true;
}

PlatformWriter& PlatformConsole() {
  static PlatformWriter console = [] {
    PlatformWriter writer;
    writer.Handle = STDOUT_FILENO;
    writer.MayStall = MayStall(STDOUT_FILENO);
    writer.Buffer.reserve(kReservedOutput);
    return writer;
  }();
  return console;
}

void PlatformWriteConsoleNow(std::string_view text) {
  WriteAll(STDOUT_FILENO, text.data(), text.size(), MayStall(STDOUT_FILENO));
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
  if (!file.Failed) {
    Emit(file, text);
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
  // A stand-in stays locked until it has its final name: closing its
  // descriptor would free it for another run's sweep of stale ones.
  int keeper = -1;
  if (file.Handle != kNoHandle) {
    if (!file.TempPath.empty()) {
      keeper = fcntl(Fd(file.Handle), F_DUPFD_CLOEXEC, 3);
      // A stand-in that is only removed need not reach the disk: its
      // close still reports what the writes could not.
      if (keeper < 0 ||
          (ok && !file.KeepTarget && fsync(Fd(file.Handle)) != 0)) {
        ok = false;
      }
    }
    if (close(Fd(file.Handle)) != 0) {
      ok = false;
    }
  }
  if (!file.TempPath.empty()) {
    if (ok && file.KeepTarget) {
      SettlePending(nullptr);  // the old file is the new one already
    } else {
      // Named before the rename: once the new file is in place, nothing
      // may run out of memory.
      std::string directory = DirectoryOf(file.TargetPath);
      ok = SettlePending(ok ? file.TargetPath.c_str() : nullptr);
      if (ok) {
        SyncDirectory(directory);
      }
    }
  }
  if (keeper >= 0) {
    close(keeper);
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

std::ptrdiff_t PlatformReadSome(PlatformHandle handle, char* data,
                                size_t size) {
  ssize_t n;
  do {
    n = read(Fd(handle), data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

extern char** environ;  // not declared by every system's headers

const char kPlatformOsName[] = "UNIX";
const bool kPlatformEnvironmentIgnoresCase = false;

std::optional<std::string> PlatformGetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::pair<std::string, std::string>> PlatformEnvironment() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  return variables;
}

bool PlatformCarries(std::string_view) {
  return true;  // names are bytes, carried as they are
}

std::string PlatformAbsolutePath(const std::string& path) {
  char* resolved = realpath(std::string(TrimFileName(path)).c_str(), nullptr);
  if (!resolved) {
    return std::string();
  }
  std::string absolute(resolved);
  std::free(resolved);
  return absolute;
}

std::string PlatformFileKey(const PlatformReader& file) {
  struct stat info;
  if (fstat(Fd(file.Handle), &info) != 0)
    return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool PlatformSameFile(const PlatformReader& a, const PlatformReader& b) {
  struct stat first;
  struct stat second;
  return fstat(Fd(a.Handle), &first) == 0 &&
         fstat(Fd(b.Handle), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
