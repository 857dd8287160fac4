// The area tags read so far, letter case ignored.
#include "input/tag_set.h"

#include <algorithm>

#include "input/words.h"
#include "platform/platform.h"

namespace {

constexpr int kNumberBits = 40;  // up to a trillion tags
constexpr std::uint64_t kNumberMask = (std::uint64_t{1} << kNumberBits) - 1;

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string_view TagAt(const TagSet& set, std::uint64_t number) {
  std::uint64_t start = number == 0 ? 0 : set.Ends[number - 1];
  return std::string_view(set.Texts).substr(start, set.Ends[number] - start);
}

std::uint64_t SlotOf(std::uint64_t hash, std::uint64_t number) {
  return (hash & ~kNumberMask) | (number + 1);
}

// Makes room for |more| items beyond |items|' size, doubling as a vector
// does; large tables get huge pages, as touching fresh memory a small page
// at a time costs more than the lookups.
template <typename Items>
void MakeRoom(Items& items, size_t more) {
  if (items.size() + more > items.capacity()) {
    // The advice comes before the first touch: the copy into the new room.
    Items larger;
    larger.reserve(std::max(items.size() + more, items.capacity() * 2));
    PlatformAdviseLargeTable(larger.data(),
                             larger.capacity() * sizeof(*larger.data()));
    larger.insert(larger.end(), items.begin(), items.end());
    items.swap(larger);
  }
}

// Puts tag |number| of hash |hash| into the first free slot of its chain.
void Place(std::vector<std::uint64_t>& slots, std::uint64_t hash,
           std::uint64_t number) {
  size_t mask = slots.size() - 1;
  size_t at = static_cast<size_t>(hash) & mask;
  while (slots[at] != 0) {
    at = (at + 1) & mask;
  }
  slots[at] = SlotOf(hash, number);
}

// Doubles the table, each tag's hash taken anew from its text.
void Grow(TagSet& set) {
  size_t size = set.Slots.empty() ? 1024 : set.Slots.size() * 2;
  std::vector<std::uint64_t> slots;
  slots.reserve(size);
  PlatformAdviseLargeTable(slots.data(), size * sizeof(std::uint64_t));
  slots.resize(size);
  for (std::uint64_t number = 0; number < set.Ends.size(); ++number) {
    Place(slots, HashIgnoringCase(TagAt(set, number)), number);
  }
  set.Slots.swap(slots);
}

}  // namespace

bool AddTag(TagSet& set, std::string_view tag) {
  // At most half full: chains stay short.
  if ((set.Ends.size() + 1) * 2 > set.Slots.size()) {
    Grow(set);
  }
  std::uint64_t hash = HashIgnoringCase(tag);
  size_t mask = set.Slots.size() - 1;
  for (size_t at = static_cast<size_t>(hash) & mask; set.Slots[at] != 0;
       at = (at + 1) & mask) {
    std::uint64_t slot = set.Slots[at];
    if ((slot & ~kNumberMask) == (hash & ~kNumberMask) &&
        EqualIgnoringCase(TagAt(set, (slot & kNumberMask) - 1), tag)) {
      return false;
    }
  }
  std::uint64_t number = set.Ends.size();
  MakeRoom(set.Texts, tag.size());
  MakeRoom(set.Ends, 1);
  for (char c : tag) {
    set.Texts += UpperAscii(c);
  }
  set.Ends.push_back(set.Texts.size());
  Place(set.Slots, hash, number);
  return true;
}
