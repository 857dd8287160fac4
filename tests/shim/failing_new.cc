// For the Windows build's end-to-end tests, linked into a test build of the
// program (no library can be preloaded into a Windows program): memory that
// runs out for real. The same switches as the Linux preload library: with
// VELKORN_FAIL_AFTER=N, once N allocations of at least VELKORN_FAIL_SIZE
// bytes (default 4096) have been made, that next one and every one after
// it fails, of any size; with VELKORN_ALLOC_COUNT_FILE set, the number of
// such allocations is written there at the end. Every allocation of the
// program's own goes through operator new, which is replaced here.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The writer threads allocate too: the count and the switch are shared.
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

void* Allocate(size_t size) {
  void* room = Allow(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
  if (room == nullptr) {
    throw std::bad_alloc();
  }
  return room;
}

// Written when the program ends (std::exit runs it too).
struct CountWriter {
  ~CountWriter() {
    const char* path = std::getenv("VELKORN_ALLOC_COUNT_FILE");
    if (path == nullptr) {
      return;
    }
    if (std::FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", counted.load());
      std::fclose(file);
    }
  }
} count_writer;

}  // namespace

void* operator new(size_t size) {
  return Allocate(size);
}

void* operator new[](size_t size) {
  return Allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allow(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allow(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
}

void operator delete(void* room) noexcept {
  std::free(room);
}

void operator delete[](void* room) noexcept {
  std::free(room);
}

void operator delete(void* room, size_t) noexcept {
  std::free(room);
}

void operator delete[](void* room, size_t) noexcept {
  std::free(room);
}
