// Storage for the texts of the area records, kept until the process ends.
#ifndef VELKORN_RUN_TEXT_STORE_H_
#define VELKORN_RUN_TEXT_STORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Texts are packed into large blocks: a million areas cost a few dozen
// allocations instead of millions, and no per-string overhead. The blocks
// grow with the store, so that a small run stays small.
struct TextStore {
  std::vector<std::unique_ptr<char[]>> Blocks;
  std::vector<char*> Starts;  // where each block's texts begin
  char* Free = nullptr;       // next free byte of the last block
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

// A text's place in |store|: the block in the high 32 bits, the byte in the
// block in the low ones. Area records keep it in 56 bits.
using TextRef = std::uint64_t;

// The place of |at|, a byte of the last block of |store|. A text that starts
// further than 4 GB into its block cannot happen: a block that large holds
// one reservation, from its first byte.
inline TextRef RefOfText(const TextStore& store, const char* at) {
  return (TextRef{store.Starts.size() - 1} << 32) |
         static_cast<TextRef>(at - store.Starts.back());
}

inline const char* TextAt(const TextStore& store, TextRef ref) {
  return store.Starts[ref >> 32] + (ref & 0xFFFFFFFF);
}

#endif  // VELKORN_RUN_TEXT_STORE_H_
