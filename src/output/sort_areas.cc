// Putting the area list into tag order.
#include "output/sort_areas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "run/report.h"

namespace {

// The sort is a most-significant-digit radix sort over sort keys that carry
// seven bytes of the tag at a time, each split made in place; equal tags
// are put back into list order by their indices, which makes it stable.
// Comparing tags through the records, as a comparison sort does, misses
// the cache on nearly every comparison once the list outgrows it.
struct SortKey {
  // Seven tag bytes from the key's offset, big-endian and padded with
  // zeros, then the number of them present (0 to 7), or 8 when the tag goes
  // on. As integers, keys order like the tags they were taken from, a tag
  // before every longer one that starts with it, NUL bytes included. Kept
  // in two halves, so that a key takes 12 bytes, not 16.
  uint32_t ChunkHigh;
  uint32_t ChunkLow;
  uint32_t Area;  // the record's index in the list
};

uint64_t ChunkOf(const SortKey& key) {
  return uint64_t{key.ChunkHigh} << 32 | key.ChunkLow;
}

void SetChunk(SortKey& key, uint64_t chunk) {
  key.ChunkHigh = static_cast<uint32_t>(chunk >> 32);
  key.ChunkLow = static_cast<uint32_t>(chunk);
}

// The records and their texts, which the keys name by index.
struct SortSource {
  const AreaDef* Areas;
  const TextStore* Texts;
};

std::string_view TagOf(const SortSource& source, uint32_t area) {
  return AreaTag(source.Areas[area], *source.Texts);
}

constexpr size_t kChunkBytes = 7;
constexpr uint64_t kTagGoesOn = 8;
// Ranges up to this size are finished by insertion sort.
constexpr size_t kSmallRange = 32;
// How far ahead the loops touch the records they will read.
constexpr size_t kPrefetchAhead = 16;

uint64_t ChunkAt(std::string_view tag, size_t offset) {
  size_t left = offset < tag.size() ? tag.size() - offset : 0;
  size_t take = std::min(left, kChunkBytes);
  uint64_t chunk = 0;
  for (size_t i = 0; i < kChunkBytes; ++i) {
    unsigned char c =
        i < take ? static_cast<unsigned char>(tag[offset + i]) : 0;
    chunk = chunk << 8 | c;
  }
  return chunk << 8 | (left > kChunkBytes ? kTagGoesOn : left);
}

// Reads the chunks at |offset|. Deeper in the sort the keys are out of list
// order, so the records are fetched ahead, and the tags of the records
// fetched before.
void LoadChunks(const SortSource& source, SortKey* keys, size_t n,
                size_t offset) {
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 * kPrefetchAhead < n) {
      __builtin_prefetch(&source.Areas[keys[i + 2 * kPrefetchAhead].Area]);
    }
    if (i + kPrefetchAhead < n) {
      const AreaDef& ahead = source.Areas[keys[i + kPrefetchAhead].Area];
      __builtin_prefetch(TextAt(*source.Texts, ahead.Texts) + offset);
    }
    SetChunk(keys[i], ChunkAt(TagOf(source, keys[i].Area), offset));
  }
}

// Order of two keys whose tags agree before |offset|, the chunks' offset.
bool KeyLess(const SortSource& source, const SortKey& a, const SortKey& b,
             size_t offset) {
  uint64_t a_chunk = ChunkOf(a);
  uint64_t b_chunk = ChunkOf(b);
  if (a_chunk != b_chunk) {
    return a_chunk < b_chunk;
  }
  if ((a_chunk & 0xFF) == kTagGoesOn) {
    std::string_view a_rest =
        TagOf(source, a.Area).substr(offset + kChunkBytes);
    std::string_view b_rest =
        TagOf(source, b.Area).substr(offset + kChunkBytes);
    if (a_rest != b_rest) {
      return a_rest < b_rest;
    }
  }
  return a.Area < b.Area;  // the same tag: list order
}

// Puts keys of one tag back into list order.
void ByListOrder(SortKey* keys, size_t n) {
  std::sort(keys, keys + n,
            [](const SortKey& a, const SortKey& b) { return a.Area < b.Area; });
}

void InsertionSort(const SortSource& source, SortKey* keys, size_t n,
                   size_t offset) {
  for (size_t i = 1; i < n; ++i) {
    SortKey key = keys[i];
    size_t j = i;
    while (j > 0 && KeyLess(source, key, keys[j - 1], offset)) {
      keys[j] = keys[j - 1];
      --j;
    }
    keys[j] = key;
  }
}

void SortBucket(const SortSource& source, SortKey* keys, size_t n,
                size_t offset, int shift);

bool SameChunks(const SortKey* keys, size_t n) {
  uint64_t first = ChunkOf(keys[0]);
  for (size_t i = 1; i < n; ++i) {
    if (ChunkOf(keys[i]) != first) {
      return false;
    }
  }
  return true;
}

unsigned DigitOf(const SortKey& key, int shift) {
  return static_cast<unsigned>(ChunkOf(key) >> shift) & 0xFF;
}

// Sorts keys[0, n) whose tags agree before |offset|, their chunks loaded
// from there, starting at the chunk byte that |shift| selects (56 for the
// first tag byte, 0 for the count). The largest bucket of each split is
// carried on in the loop and the others recursed into, so the stack stays
// within the logarithm of n however long the tags are.
void SortKeys(const SortSource& source, SortKey* keys, size_t n, size_t offset,
              int shift) {
  for (;;) {
    if (n <= kSmallRange) {
      InsertionSort(source, keys, n, offset);
      return;
    }
    if (shift == 56 && SameChunks(keys, n)) {
      // A common run of seven bytes: straight on to the next chunk.
      if ((ChunkOf(keys[0]) & 0xFF) != kTagGoesOn) {
        ByListOrder(keys, n);  // all tags equal
        return;
      }
      offset += kChunkBytes;
      LoadChunks(source, keys, n, offset);
      continue;
    }
    // Tag bytes span a narrow range, so the buckets are walked from the
    // lowest digit seen to the highest only.
    std::array<size_t, 256> count{};
    unsigned low = 255;
    unsigned high = 0;
    for (size_t i = 0; i < n; ++i) {
      unsigned digit = DigitOf(keys[i], shift);
      ++count[digit];
      low = std::min(low, digit);
      high = std::max(high, digit);
    }
    if (low != high) {
      // Each key is moved straight into its bucket, the one it displaces
      // carried on to its own: no second array.
      std::array<size_t, 256> next;
      std::array<size_t, 256> end;
      size_t at = 0;
      for (unsigned d = low; d <= high; ++d) {
        next[d] = at;
        at += count[d];
        end[d] = at;
      }
      for (unsigned d = low; d <= high; ++d) {
        while (next[d] < end[d]) {
          SortKey key = keys[next[d]];
          unsigned digit = DigitOf(key, shift);
          while (digit != d) {
            std::swap(key, keys[next[digit]++]);
            digit = DigitOf(key, shift);
          }
          keys[next[d]++] = key;
        }
      }
    }
    // Go on in every bucket of more than one key: with the next byte, or,
    // after the count byte, with the next chunk of the tags that go on.
    // Buckets of the count byte below kTagGoesOn hold equal tags, which
    // go back into list order.
    size_t largest_start = 0;
    size_t largest_size = 0;
    size_t start = 0;
    for (unsigned d = low; d <= high; ++d) {
      size_t size = count[d];
      bool goes_on = size > 1 && (shift != 0 || d == kTagGoesOn);
      if (size > 1 && !goes_on) {
        ByListOrder(keys + start, size);
      } else if (goes_on && size > largest_size) {
        if (largest_size > 0) {
          SortBucket(source, keys + largest_start, largest_size, offset, shift);
        }
        largest_start = start;
        largest_size = size;
      } else if (goes_on) {
        SortBucket(source, keys + start, size, offset, shift);
      }
      start += size;
    }
    if (largest_size == 0) {
      return;
    }
    keys += largest_start;
    n = largest_size;
    if (shift == 0) {
      offset += kChunkBytes;
      LoadChunks(source, keys, n, offset);
      shift = 56;
    } else {
      shift -= 8;
    }
  }
}

// Goes on in one bucket of a split at |shift|.
void SortBucket(const SortSource& source, SortKey* keys, size_t n,
                size_t offset, int shift) {
  if (shift == 0) {
    LoadChunks(source, keys, n, offset + kChunkBytes);
    SortKeys(source, keys, n, offset + kChunkBytes, 56);
  } else {
    SortKeys(source, keys, n, offset, shift - 8);
  }
}

}  // namespace

bool TagLess(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, as the order needs.
  return a < b;
}

std::vector<uint32_t> SortByTag(const std::vector<AreaDef>& areas,
                                const TextStore& texts) {
  size_t n = areas.size();
  CheckAreaIndices(n);  // more areas than the keys can name
  std::vector<uint32_t> order(n);
  if (n < 2) {
    order.assign(n, 0);
    return order;
  }
  // One block for the keys, starting where huge pages can back it.
  size_t bytes = n * sizeof(SortKey);
  size_t allocated = bytes + kLargeTableAlign;
  std::unique_ptr<char[]> block =
      std::make_unique_for_overwrite<char[]>(allocated);
  void* start = block.get();
  std::align(kLargeTableAlign, bytes, start, allocated);
  PlatformAdviseLargeTable(start, bytes);
  SortKey* keys = static_cast<SortKey*>(start);
  for (size_t i = 0; i < n; ++i) {
    keys[i] = SortKey{0, 0, static_cast<uint32_t>(i)};
  }
  SortSource source{areas.data(), &texts};
  LoadChunks(source, keys, n, 0);
  SortKeys(source, keys, n, 0, 56);
  // The records stay where they are: moving them would chase one cache
  // miss after the other, while the passes that read them in this order
  // can fetch ahead.
  for (size_t i = 0; i < n; ++i) {
    order[i] = keys[i].Area;
  }
  return order;
}

void SortAreaList() {
  PrintConsole(FormatText("%s Sorting the areas now\n", kPlatformProgressMark));
  Settings.AreaOrder = SortByTag(Settings.AreaList, Settings.Texts);
}
