// What a new CTL file adds to the old one and drops from it, by area tag.
#include "output/change_report.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "input/words.h"

namespace {

constexpr size_t kChunkSize = 1 << 16;
constexpr size_t kBatch = 32;

// A word also ends at the line's end, in any of its forms.
bool EndsWord(char c) {
  return IsBlank(c) || c == '\n' || c == '\r';
}

bool SameTag(const TagEntry& entry, std::string_view tag) {
  return EqualIgnoringCase(std::string_view(entry.Text, entry.Size), tag);
}

std::uint64_t HashTag(std::string_view tag) {
  std::uint64_t hash = HashIgnoringCase(tag);
  // The high half picks the slot: every bit of the tag must reach it.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return hash;
}

const char* KeepCopy(ChangeTagSet& set, std::string_view tag) {
  if (tag.size() > set.ChunkLeft) {
    size_t size = std::max(kChunkSize, tag.size());
    set.Chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
    set.ChunkFree = set.Chunks.back().get();
    set.ChunkLeft = size;
  }
  char* room = set.ChunkFree;
  std::memcpy(room, tag.data(), tag.size());
  set.ChunkFree += tag.size();
  set.ChunkLeft -= tag.size();
  return room;
}

// A slot holds an entry's index + 1 in its low half and the high half of
// the entry's hash, which also picks the slot, in its high half: probing
// reads an entry only where the hashes agree, and growing reads none.
constexpr std::uint64_t kIndexBits = 0xFFFFFFFFull;
// So that the high half of a hash can pick any slot.
constexpr size_t kMostTags = size_t{1} << 31;

size_t FirstSlot(const ChangeTagSet& set, std::uint64_t hash) {
  return static_cast<size_t>(hash >> 32) & (set.Slots.size() - 1);
}

// The slot that holds |tag| (hash |hash|), or the free slot where it would
// go.
size_t FindSlot(const ChangeTagSet& set, std::string_view tag,
                std::uint64_t hash) {
  size_t mask = set.Slots.size() - 1;
  std::uint64_t high = hash & ~kIndexBits;
  for (size_t slot = FirstSlot(set, hash);; slot = (slot + 1) & mask) {
    std::uint64_t held = set.Slots[slot];
    if (held == 0 || ((held & ~kIndexBits) == high &&
                      SameTag(set.Entries[(held & kIndexBits) - 1], tag))) {
      return slot;
    }
  }
}

// Keeps the table at most half full.
void MakeRoom(ChangeTagSet& set) {
  if (set.Entries.size() >= kMostTags) {
    throw std::bad_alloc();  // more than the slots can tell apart
  }
  if (!set.Slots.empty() && (set.Entries.size() + 1) * 2 <= set.Slots.size()) {
    return;
  }
  std::vector<std::uint64_t> old = std::move(set.Slots);
  set.Slots.assign(old.empty() ? 64 : old.size() * 2, 0);
  size_t mask = set.Slots.size() - 1;
  // Every tag is there once: each goes to the first free slot from its own,
  // fetched a few tags ahead.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < old.size(); ++i) {
    if (i + kAhead < old.size() && old[i + kAhead] != 0) {
      __builtin_prefetch(&set.Slots[FirstSlot(set, old[i + kAhead])], 1);
    }
    std::uint64_t held = old[i];
    if (held != 0) {
      size_t slot = FirstSlot(set, held);
      while (set.Slots[slot] != 0) {
        slot = (slot + 1) & mask;
      }
      set.Slots[slot] = held;
    }
  }
}

// Enters a waiting tag, in the order the tags came.
void Enter(ChangeTagSet& set, const PendingTag& tag) {
  MakeRoom(set);
  std::string_view text(tag.Text, tag.Size);
  size_t slot = FindSlot(set, text, tag.Hash);
  std::uint64_t held = set.Slots[slot];
  if (held == 0) {
    set.Entries.push_back(TagEntry{tag.Text, tag.Size, 0});
    held = (tag.Hash & ~kIndexBits) | set.Entries.size();
    set.Slots[slot] = held;
  }
  size_t index = (held & kIndexBits) - 1;
  TagEntry& entry = set.Entries[index];
  if (tag.Side == kNewSide && entry.Sides == 0) {
    set.Added.push_back(static_cast<std::uint32_t>(index));
  }
  entry.Sides |= tag.Side;
}

void EnterPending(ChangeTagSet& set) {
  for (const PendingTag& tag : set.Pending) {
    Enter(set, tag);
  }
  set.Pending.clear();
}

// A table of a million tags is far larger than the cache: the tags wait
// in small batches whose slots are fetched together, not one at a time.
void AddTag(ChangeTagSet& set, const char* text, size_t size,
            std::uint8_t side) {
  if (size > UINT32_MAX) {
    throw std::bad_alloc();
  }
  std::uint64_t hash = HashTag(std::string_view(text, size));
  if (!set.Slots.empty()) {
    __builtin_prefetch(&set.Slots[FirstSlot(set, hash)]);
  }
  set.Pending.push_back(
      PendingTag{hash, text, static_cast<std::uint32_t>(size), side});
  if (set.Pending.size() == kBatch) {
    EnterPending(set);
  }
}

}  // namespace

std::optional<std::string_view> TagOfCtlLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) {
    ++i;
  }
  if (!EqualIgnoringCase(line.substr(i, 3), "Tag")) {
    return std::nullopt;
  }
  i += 3;
  if (i < line.size() && !EndsWord(line[i])) {
    return std::nullopt;  // a longer word
  }
  while (i < line.size() && IsBlank(line[i])) {
    ++i;
  }
  size_t start = i;
  while (i < line.size() && !EndsWord(line[i])) {
    ++i;
  }
  if (i == start) {
    return std::nullopt;
  }
  return line.substr(start, i - start);
}

void AddOldTag(ChangeTagSet& set, std::string_view tag) {
  // The line it views goes on: the set keeps a copy.
  AddTag(set, KeepCopy(set, tag), tag.size(), kOldSide);
}

void AddNewTag(ChangeTagSet& set, std::string_view tag) {
  AddTag(set, tag.data(), tag.size(), kNewSide);
}

std::vector<std::string> ChangeReportLines(ChangeTagSet& set) {
  EnterPending(set);
  std::vector<std::string> lines;
  for (std::uint32_t index : set.Added) {
    const TagEntry& entry = set.Entries[index];
    lines.push_back("New area " + std::string(entry.Text, entry.Size));
  }
  size_t gone = 0;
  for (const TagEntry& entry : set.Entries) {
    if (entry.Sides == kOldSide) {
      lines.push_back("Area " + std::string(entry.Text, entry.Size) +
                      " is gone");
      ++gone;
    }
  }
  lines.push_back(std::to_string(set.Added.size()) + " areas new, " +
                  std::to_string(gone) + " gone");
  return lines;
}
