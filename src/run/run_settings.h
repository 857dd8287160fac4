// The program-wide state of a run and the group and area records.
#ifndef VELKORN_RUN_RUN_SETTINGS_H_
#define VELKORN_RUN_RUN_SETTINGS_H_

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/text_store.h"

// Fills the "%s" of the banner, the final message and the CTL header.
constexpr const char* kVersionText = "v1.11 " VELKORN_SYSTEM_NAME;
// Follows " -- " in the banner and the CTL header.
constexpr const char* kNoticeText =
    "Squish echo areas to Maximus message areas";
constexpr const char* kConfigFileName = "VELKORN.CFG";
constexpr const char* kLogFileName = "VELKORN.LOG";
// Room kept for the message and the log entry from the start, so that
// reporting that memory ran out needs none.
constexpr size_t kReservedMessage = 1024;
constexpr size_t kReservedLogEntry = kReservedMessage + 64;

// One group block of VELKORN.CFG: how the areas of one letter are presented.
struct GroupDef {
  char Letter = 0;   // compared byte for byte with an area's -$g letter
  std::string Name;  // the first word of the GroupName value
  std::optional<std::string> Style;
  std::optional<std::string> Division;  // written verbatim as division line
  std::optional<std::string> Origin;
  std::optional<std::string> Acs;  // third word of Division
  bool Opened = false;             // its division header has been written
};

// An area whose group letter or word names no group.
constexpr std::uint32_t kNoGroup = UINT32_MAX;

// Flags of an area record.
constexpr std::uint8_t kAreaSquish = 1;          // off for a *.MSG area
constexpr std::uint8_t kAreaHasDescription = 2;  // else the tag stands in

// One accepted echo-area line of the Squish configuration, or one area of a
// fidoconfig file: 24 bytes, its texts in Settings.Texts one after the
// other (the tag, ASCII letters upper-cased, the path, unchanged, and the
// description), kept until the process ends. The MsgArea name is made from
// the tag when the block is written.
struct AreaDef {
  std::uint64_t Texts : 56;  // a TextRef: where the tag starts
  std::uint64_t Flags : 8;
  // The first group of the area's letter (Squish) or word (fidoconfig); a
  // group of the same letter or word further down gets the same areas.
  std::uint32_t Group;
  std::uint32_t TagSize;
  std::uint32_t PathSize;
  std::uint32_t DescriptionSize;
};
// The sort and the grouping name an area by a 32-bit index: a longer list
// of |count| areas ends the run as memory running out does.
inline void CheckAreaIndices(size_t count) {
  if (count > UINT32_MAX) {
    throw std::bad_alloc();
  }
}

struct RunSettings {
  std::optional<std::string> SquishCfgPath;  // SquishCFG
  // FidoConfig: the main fidoconfig file; once the configuration is read,
  // an empty value has become FIDOCONFIG's.
  std::optional<std::string> FidoConfigPath;
  std::optional<std::string> CtlPath;  // EchoAreaFile
  bool IncludePassThrough = false;
  bool SortAreas = false;
  // Report what the new CTL file adds and drops.
  bool ReportChanges = false;
  bool ProgressDots = true;  // NoDots turns it off
  // DefaultGroup: the first word of its value, the group of an area line
  // that names none; absent without a value.
  std::optional<std::string> DefaultGroupName;
  // The group it names once the configuration is read, else kNoGroup.
  std::uint32_t DefaultGroup = kNoGroup;
  bool Logging = true;  // the NoLog parameter turns it off
  bool LogOpen = false;
  bool LogFailed = false;  // a write failed and has been reported
  PlatformWriter Log;
  std::string LogEntry;  // the entry being written, its room kept

  std::vector<GroupDef> Groups;  // in the order of VELKORN.CFG
  // The areas in file order; their texts live in Texts.
  std::vector<AreaDef> AreaList;
  // With SortAreas, the indices of AreaList in tag order; else empty.
  std::vector<std::uint32_t> AreaOrder;
  TextStore Texts;

  std::string MessageText;  // the last reported message
};

extern RunSettings Settings;

// The texts of |area|, kept in |texts|.
inline std::string_view AreaTag(const AreaDef& area,
                                const TextStore& texts = Settings.Texts) {
  return std::string_view(TextAt(texts, area.Texts), area.TagSize);
}

inline std::string_view AreaPath(const AreaDef& area,
                                 const TextStore& texts = Settings.Texts) {
  return std::string_view(TextAt(texts, area.Texts) + area.TagSize,
                          area.PathSize);
}

inline std::optional<std::string_view> AreaDescription(
    const AreaDef& area, const TextStore& texts = Settings.Texts) {
  if ((area.Flags & kAreaHasDescription) == 0) {
    return std::nullopt;
  }
  return std::string_view(
      TextAt(texts, area.Texts) + area.TagSize + area.PathSize,
      area.DescriptionSize);
}

// Makes a record whose texts are copied into |texts| as they are, and
// returns it with room for the tag's bytes at |*tag|, for a reader that
// writes them itself. Throws std::bad_alloc for a text of 4 GB or more,
// which the record cannot hold.
AreaDef MakeAreaRecord(size_t tag_size, std::string_view path,
                       std::optional<std::string_view> description,
                       std::uint8_t flags, std::uint32_t group,
                       TextStore& texts, char** tag);

// The same with the tag copied as it is.
AreaDef MakeAreaRecord(std::string_view tag, std::string_view path,
                       std::optional<std::string_view> description,
                       std::uint8_t flags, std::uint32_t group,
                       TextStore& texts);

#endif  // VELKORN_RUN_RUN_SETTINGS_H_
