// The area tags read so far, letter case ignored, in a compact table: a
// large file holds a million of them.
#ifndef VELKORN_INPUT_TAG_SET_H_
#define VELKORN_INPUT_TAG_SET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TagSet {
  std::string Texts;  // every tag in upper case, one after another
  std::vector<std::uint64_t> Ends;  // where each tag of Texts ends
  // Open addressing: 0 is free, else the tag's number plus one in the low
  // bits and a part of its hash in the high ones.
  std::vector<std::uint64_t> Slots;
};

// Adds |tag| (ASCII letters compared in upper case); false when it was
// there already.
bool AddTag(TagSet& set, std::string_view tag);

#endif  // VELKORN_INPUT_TAG_SET_H_
