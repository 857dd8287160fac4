// Storage for the texts of the area records.
#include "run/text_store.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 1 << 20;

}  // namespace

char* ReserveText(TextStore& store, size_t size) {
  if (size > store.FreeLeft) {
    size_t block = std::max(size, kBlockSize);
    store.Blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    store.Free = store.Blocks.back().get();
    store.FreeLeft = block;
  }
  char* room = store.Free;
  store.Free += size;
  store.FreeLeft -= size;
  return room;
}

std::string_view KeepText(TextStore& store, std::string_view text) {
  char* room = ReserveText(store, text.size());
  if (!text.empty()) {
    std::memcpy(room, text.data(), text.size());
  }
  return std::string_view(room, text.size());
}
