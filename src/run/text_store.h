// Storage for the texts of the area records, kept until the process ends.
#ifndef VELKORN_RUN_TEXT_STORE_H_
#define VELKORN_RUN_TEXT_STORE_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// Texts are packed into large blocks: a million areas cost a few hundred
// allocations instead of millions, and no per-string overhead.
struct TextStore {
  std::vector<std::unique_ptr<char[]>> Blocks;
  char* Free = nullptr;  // next free byte of the last block
  size_t FreeLeft = 0;
};

// Returns a room of |size| bytes that stays valid as long as |store|.
char* ReserveText(TextStore& store, size_t size);
// Copies |text| into |store| and returns the copy.
std::string_view KeepText(TextStore& store, std::string_view text);

#endif  // VELKORN_RUN_TEXT_STORE_H_
