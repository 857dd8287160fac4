// Storage for the texts of the area records, kept until the process ends.
#ifndef VELKORN_RUN_TEXT_STORE_H_
#define VELKORN_RUN_TEXT_STORE_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Texts are packed into large blocks: a million areas cost a few dozen
// allocations instead of millions, and no per-string overhead. The blocks
// grow with the store, so that a small run stays small.
struct TextStore {
  std::vector<std::unique_ptr<char[]>> Blocks;
  char* Free = nullptr;  // next free byte of the last block
  size_t FreeLeft = 0;
};

// Starts a block with room for at least |size| bytes; ReserveText's way out
// when the last block is full.
void StartTextBlock(TextStore& store, size_t size);

// Returns a room of |size| bytes that stays valid as long as |store|. Kept
// inline: a large run asks for rooms millions of times.
inline char* ReserveText(TextStore& store, size_t size) {
  if (size > store.FreeLeft) {
    StartTextBlock(store, size);
  }
  char* room = store.Free;
  store.Free += size;
  store.FreeLeft -= size;
  return room;
}

// The same for an object: the room starts at a multiple of |align|, a power
// of two no larger than alignof(std::max_align_t).
void* ReserveAligned(TextStore& store, size_t size, size_t align);

// Copies |text| into |store| and returns the copy.
inline std::string_view KeepText(TextStore& store, std::string_view text) {
  char* room = ReserveText(store, text.size());
  if (!text.empty()) {
    std::memcpy(room, text.data(), text.size());
  }
  return std::string_view(room, text.size());
}

#endif  // VELKORN_RUN_TEXT_STORE_H_
