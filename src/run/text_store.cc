// Storage for the texts of the area records.
#include "run/text_store.h"

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr size_t kFirstBlockSize = 1 << 20;
constexpr size_t kLargestBlockSize = 32 << 20;  // reached at the sixth

}  // namespace

void StartTextBlock(TextStore& store, size_t size) {
  // Each block doubles the last, up to a size where the allocations are few
  // and the huge pages pay; the first is small, for the usual small run.
  size_t count = store.Blocks.size();
  size_t block = kFirstBlockSize << std::min<size_t>(count, 5);
  block = std::max(size, std::min(block, kLargestBlockSize));
  if (count == 0) {
    store.Blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    store.Free = store.Blocks.back().get();
    store.Starts.push_back(store.Free);
  } else {
    // The part before the aligned start is never touched, so it costs
    // address space only.
    size_t allocated = block + kLargeTableAlign;
    store.Blocks.push_back(std::make_unique_for_overwrite<char[]>(allocated));
    void* start = store.Blocks.back().get();
    std::align(kLargeTableAlign, block, start, allocated);
    store.Free = static_cast<char*>(start);
    store.Starts.push_back(store.Free);
    PlatformAdviseLargeTable(store.Free, block);
  }
  store.FreeLeft = block;
}
