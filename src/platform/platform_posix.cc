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

#include "platform/platform.h"

const char kPlatformSeparator = '/';
const bool kPlatformHasDrives = false;

namespace {

constexpr size_t kMinReadBuffer = 8192;
constexpr size_t kWriteChunk = 1 << 20;
// Encoded text of this size is written without passing the buffer.
constexpr size_t kDirectWrite = 1 << 16;

std::string program_name;
std::vector<std::string> parameters;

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
    n = read(file.Fd, buffer.data() + file.End, buffer.size() - file.End);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    file.AtEof = true;  // a read error ends the file like its end would
  } else {
    file.End += static_cast<size_t>(n);
  }
  DecodedSpan span =
      DecodeText(buffer.data(), file.Ready, file.End, file.AtEof);
  file.Ready = span.Ready;
  file.End = span.End;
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

void PlatformIgnoreBrokenPipe() {
  signal(SIGPIPE, SIG_IGN);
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
  file.Fd = fd;
  file.Size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  file.Buffer.resize(std::max(buffer_size, kMinReadBuffer));
  return true;
}

bool PlatformReadLine(PlatformReader& file, std::string_view& line) {
  for (;;) {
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
    file.Start += length;
    const void* nul = std::memchr(base, '\0', length);
    line = std::string_view(
        base, nul ? static_cast<const char*>(nul) - base : length);
    return true;
  }
}

void PlatformCloseRead(PlatformReader& file) {
  if (file.Fd >= 0) {
    close(file.Fd);
  }
  file = PlatformReader{};
}

bool PlatformCreateFile(const std::string& path, PlatformWriter& file) {
  std::string target(TrimFileName(path));
  // Replace what a symbolic link points at, not the link.
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved)) {
      target = resolved;
    }
  }
  int target_fd = OpenLocked(target, O_WRONLY | O_CREAT, LOCK_EX);
  if (target_fd < 0) {
    return false;
  }
  file = PlatformWriter{};
  file.TargetFd = target_fd;
  file.TargetPath = target;
  // The new text goes to a stand-in first, so that an interrupted or failed
  // run never leaves a half-written file behind.
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // a fresh name, never a user's
  if (fd >= 0) {
    if (fstat(target_fd, &st) == 0) {
      fchmod(fd, st.st_mode & 07777);
    }
    file.Fd = fd;
    file.TempPath = temp;
    return true;
  }
  // No room for a stand-in (a directory we may not write to): write the
  // file itself, as a plain text-mode open would.
  if (ftruncate(target_fd, 0) != 0) {
    close(target_fd);
    file = PlatformWriter{};
    return false;
  }
  file.Fd = target_fd;
  file.TargetFd = -1;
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
  file.Fd = fd;
  return true;
}

PlatformWriter& PlatformConsole() {
  static PlatformWriter console = [] {
    PlatformWriter writer;
    writer.Fd = STDOUT_FILENO;
    return writer;
  }();
  return console;
}

void PlatformWrite(PlatformWriter& file, std::string_view text) {
  if (file.Failed || file.Fd < 0) {
    return;
  }
  AppendEncodedText(file.Buffer, text);
  if (file.Buffer.size() >= kWriteChunk) {
    PlatformFlush(file);
  }
}

void PlatformWriteEncoded(PlatformWriter& file, std::string_view bytes) {
  if (file.Failed || file.Fd < 0) {
    return;
  }
  if (bytes.size() < kDirectWrite) {
    file.Buffer.append(bytes);
    if (file.Buffer.size() >= kWriteChunk) {
      PlatformFlush(file);
    }
    return;
  }
  // Large enough to go out at once, without a copy into the buffer.
  PlatformFlush(file);
  if (!file.Failed && !WriteAll(file.Fd, bytes.data(), bytes.size())) {
    file.Failed = true;
  }
}

void PlatformFlush(PlatformWriter& file) {
  if (!file.Failed && file.Fd >= 0 &&
      !WriteAll(file.Fd, file.Buffer.data(), file.Buffer.size())) {
    file.Failed = true;
  }
  file.Buffer.clear();
}

bool PlatformCloseWrite(PlatformWriter& file) {
  PlatformFlush(file);
  bool ok = !file.Failed;
  if (file.Fd >= 0) {
    if (!file.TempPath.empty() && ok && fsync(file.Fd) != 0) {
      ok = false;
    }
    if (close(file.Fd) != 0) {
      ok = false;
    }
  }
  if (!file.TempPath.empty()) {
    if (ok && rename(file.TempPath.c_str(), file.TargetPath.c_str()) != 0) {
      ok = false;
    }
    if (!ok) {
      unlink(file.TempPath.c_str());
    }
  }
  if (file.TargetFd >= 0) {
    close(file.TargetFd);
  }
  file = PlatformWriter{};
  return ok;
}
