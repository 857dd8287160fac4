// The program-wide state of a run and the group and area records.
#ifndef VELKORN_RUN_RUN_SETTINGS_H_
#define VELKORN_RUN_RUN_SETTINGS_H_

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
  char Letter = 0;   // compared byte for byte with AreaDef::Group
  std::string Name;  // the first word of the GroupName value
  std::optional<std::string> Style;
  std::optional<std::string> Division;  // written verbatim as division line
  std::optional<std::string> Origin;
  std::optional<std::string> Acs;  // third word of Division
  bool Opened = false;             // its division header has been written
};

// One accepted echo-area line of the Squish configuration. The texts live in
// Settings.Texts until the process ends.
struct AreaDef {
  char Group = 0;         // the character after the first "-$g"
  bool Squish = false;    // Squish format; off for a *.MSG area
  std::string_view Tag;   // second word, ASCII letters upper-cased
  std::string_view Name;  // Tag with '.' turned into '_'
  std::string_view Path;  // third word, unchanged
  std::optional<std::string_view> Description;
};

struct RunSettings {
  std::optional<std::string> SquishCfgPath;  // SquishCFG
  std::optional<std::string> CtlPath;        // EchoAreaFile
  bool IncludePassThrough = false;
  bool SortAreas = false;
  bool ProgressDots = true;  // NoDots turns it off
  bool Logging = true;       // the NoLog parameter turns it off
  bool LogOpen = false;
  bool LogFailed = false;  // a write failed and has been reported
  PlatformWriter Log;
  std::string LogEntry;  // the entry being written, its room kept

  std::vector<GroupDef> Groups;  // in the order of VELKORN.CFG
  // The areas in Squish-file order until the sort reorders them. The
  // records and their texts live in Texts, each record next to its texts.
  std::vector<AreaDef*> AreaList;
  TextStore Texts;

  std::string MessageText;  // the last reported message
};

extern RunSettings Settings;

#endif  // VELKORN_RUN_RUN_SETTINGS_H_
