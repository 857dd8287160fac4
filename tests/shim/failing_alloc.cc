// A preload library for the end-to-end tests: memory that runs out for
// real. With VELKORN_FAIL_AFTER=N, once N allocations of at least
// VELKORN_FAIL_SIZE bytes (default 4096) have been made, that next one and
// every allocation after it fails, of any size, as on a machine whose
// memory is gone. With VELKORN_ALLOC_COUNT_FILE set, the number of such
// allocations the run made is written there at its end, so that a test
// can choose its N across the whole run.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t align, size_t size);
}

namespace {

// The program writes its CTL file from a second thread, which may allocate
// too: the count and the switch are shared by both.
std::atomic<bool> ready{false};
long fail_after = -1;  // -1: never fail, only count
size_t counted_size = 4096;
std::atomic<long> counted{0};
std::atomic<bool> failing{false};

long Number(const char* text, long fallback) {
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
  }
  return value;
}

// getenv allocates nothing, so it may run inside malloc.
bool Allow(size_t size) {
  if (!ready.exchange(true)) {
    fail_after = Number(std::getenv("VELKORN_FAIL_AFTER"), -1);
    counted_size =
        static_cast<size_t>(Number(std::getenv("VELKORN_FAIL_SIZE"), 4096));
  }
  if (failing) {
    return false;
  }
  if (size >= counted_size) {
    long count = ++counted;
    if (fail_after >= 0 && count > fail_after) {
      failing = true;
      return false;
    }
  }
  return true;
}

void* Refuse() {
  errno = ENOMEM;
  return nullptr;
}

__attribute__((destructor)) void WriteCount() {
  const char* path = std::getenv("VELKORN_ALLOC_COUNT_FILE");
  if (path == nullptr) {
    return;
  }
  char text[32];
  int size = std::snprintf(text, sizeof text, "%ld\n", counted.load());
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    ssize_t ignored = write(fd, text, static_cast<size_t>(size));
    (void)ignored;
    close(fd);
  }
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  return Allow(size) ? __libc_malloc(size) : Refuse();
}

void* calloc(size_t count, size_t size) {
  return Allow(count * size) ? __libc_calloc(count, size) : Refuse();
}

void* realloc(void* old, size_t size) {
  return Allow(size) ? __libc_realloc(old, size) : Refuse();
}

void* memalign(size_t align, size_t size) {
  return Allow(size) ? __libc_memalign(align, size) : Refuse();
}

void* aligned_alloc(size_t align, size_t size) {
  return memalign(align, size);
}

int posix_memalign(void** out, size_t align, size_t size) {
  void* room = memalign(align, size);
  if (room == nullptr) {
    return ENOMEM;
  }
  *out = room;
  return 0;
}

}  // extern "C"
