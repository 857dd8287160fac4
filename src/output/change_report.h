// What a new CTL file adds to the old one and drops from it, by area tag.
#ifndef VELKORN_OUTPUT_CHANGE_REPORT_H_
#define VELKORN_OUTPUT_CHANGE_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tag a CTL line gives: its second word when its first is "Tag" in any
// letter case; blanks and tabs may come before either word. None for any
// other line, and for a "Tag" line without a second word.
std::optional<std::string_view> TagOfCtlLine(std::string_view line);

// Which file a tag was seen in.
constexpr std::uint8_t kOldSide = 1;
constexpr std::uint8_t kNewSide = 2;

struct TagEntry {
  const char* Text = nullptr;
  std::uint32_t Size = 0;
  std::uint8_t Sides = 0;
};

// A tag on its way into the set.
struct PendingTag {
  std::uint64_t Hash = 0;
  const char* Text = nullptr;
  std::uint32_t Size = 0;
  std::uint8_t Side = 0;
};

// The tags of the old and the new file, each once with ASCII letter case
// ignored, in a hash table: the old file's are copied into Chunks as they
// are read, the new file's are the area records' own texts.
struct ChangeTagSet {
  std::vector<TagEntry> Entries;     // in the order first seen
  std::vector<std::uint64_t> Slots;  // 0 is free
  std::vector<std::unique_ptr<char[]>> Chunks;
  char* ChunkFree = nullptr;  // the free end of the last chunk
  size_t ChunkLeft = 0;
  std::vector<std::uint32_t> Added;  // new tags the old file lacks, in order
  std::vector<PendingTag> Pending;   // added, not yet in the table
};

// Adds a tag of the old file; a copy is kept.
void AddOldTag(ChangeTagSet& set, std::string_view tag);

// Adds a tag of the new file, which must outlive |set|. Notes it in Added
// when the old file did not have it and it was not seen in the new one.
void AddNewTag(ChangeTagSet& set, std::string_view tag);

// The report: "New area %s" for each Added tag, "Area %s is gone" for each
// old tag not in the new file (in the old file's order), and the counts.
// Enters the tags still waiting first.
std::vector<std::string> ChangeReportLines(ChangeTagSet& set);

#endif  // VELKORN_OUTPUT_CHANGE_REPORT_H_
