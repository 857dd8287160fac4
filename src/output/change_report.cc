// What a new CTL file adds to the old one and drops from it, by area tag.
#include "output/change_report.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kChunkSize = 1 << 16;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A word also ends at the line's end, in any of its forms.
bool EndsWord(char c) {
  return IsBlank(c) || c == '\n' || c == '\r';
}

char Folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameTag(const TagEntry& entry, std::string_view tag) {
  if (entry.Size != tag.size()) {
    return false;
  }
  for (size_t i = 0; i < tag.size(); ++i) {
    if (Folded(entry.Text[i]) != Folded(tag[i])) {
      return false;
    }
  }
  return true;
}

std::uint64_t HashTag(std::string_view tag) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : tag) {
    hash = (hash ^ static_cast<unsigned char>(Folded(c))) * 1099511628211ull;
  }
  // The low bits pick the slot: every bit of the hash goes into them.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return hash;
}

// The slot that holds |tag|, or the free slot where it would go.
size_t FindSlot(const TagSet& set, std::string_view tag) {
  size_t mask = set.Slots.size() - 1;
  for (size_t slot = HashTag(tag) & mask;; slot = (slot + 1) & mask) {
    std::uint32_t index = set.Slots[slot];
    if (index == 0 || SameTag(set.Entries[index - 1], tag)) {
      return slot;
    }
  }
}

// Keeps the table at most half full.
void MakeRoom(TagSet& set) {
  if (set.Entries.size() >= UINT32_MAX - 1) {
    throw std::bad_alloc();  // an index must fit its slot
  }
  if (!set.Slots.empty() && (set.Entries.size() + 1) * 2 <= set.Slots.size()) {
    return;
  }
  std::vector<std::uint32_t> old = std::move(set.Slots);
  set.Slots.assign(old.empty() ? 64 : old.size() * 2, 0);
  for (std::uint32_t index : old) {
    if (index != 0) {
      const TagEntry& entry = set.Entries[index - 1];
      set.Slots[FindSlot(set, std::string_view(entry.Text, entry.Size))] =
          index;
    }
  }
}

// The entry of |tag|, added (viewing |tag|) when there is none yet.
TagEntry& Lookup(TagSet& set, std::string_view tag, bool& added) {
  MakeRoom(set);
  size_t slot = FindSlot(set, tag);
  added = set.Slots[slot] == 0;
  if (added) {
    set.Entries.push_back(
        TagEntry{tag.data(), static_cast<std::uint32_t>(tag.size()), 0});
    set.Slots[slot] = static_cast<std::uint32_t>(set.Entries.size());
  }
  return set.Entries[set.Slots[slot] - 1];
}

const char* KeepCopy(TagSet& set, std::string_view tag) {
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

}  // namespace

std::optional<std::string_view> TagOfCtlLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) {
    ++i;
  }
  if (line.size() - i < 3 || Folded(line[i]) != 'T' ||
      Folded(line[i + 1]) != 'A' || Folded(line[i + 2]) != 'G') {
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

void AddOldTag(TagSet& set, std::string_view tag) {
  if (tag.size() > UINT32_MAX) {
    throw std::bad_alloc();
  }
  bool added = false;
  TagEntry& entry = Lookup(set, tag, added);
  if (added) {
    entry.Text = KeepCopy(set, tag);  // the line it views goes on
  }
  entry.Sides |= kOldSide;
}

void AddNewTag(TagSet& set, std::string_view tag) {
  bool added = false;
  TagEntry& entry = Lookup(set, tag, added);
  if (entry.Sides == 0) {
    set.Added.push_back(
        static_cast<std::uint32_t>(&entry - set.Entries.data()));
  }
  entry.Sides |= kNewSide;
}

std::vector<std::string> ChangeReportLines(const TagSet& set) {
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
