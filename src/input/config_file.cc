// The reader of the program's own configuration file, VELKORN.CFG.
#include "input/config_file.h"

#include <cstdint>
#include <string>

#include "input/words.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/run_settings.h"

namespace {

// Reads the configuration line by line into the global Settings. Each line is classified and its
// first word looked up in a table; it then changes a setting or, from a GroupName line until the
// block is complete, a GroupDef that joins Settings.Groups when the block ends. The checks run
// only after the whole file is read, in a fixed order: area source, CTL path, presence of groups,
// their completeness, default group. The later ones rely on what the earlier ones established.
struct KeywordName {
  const char* Name;
  ConfigKeyword Key;
};

// A word without an entry here becomes KeyUnknown, which is reported both inside and outside a
// block.
constexpr KeywordName kKeywords[] = {
    {"SquishCFG", KeySquishCfg},
    {"FidoConfig", KeyFidoConfig},
    {"EchoAreaFile", KeyEchoAreaFile},
    {"IncludePassThrough", KeyIncludePassThrough},
    {"SortAreas", KeySortAreas},
    {"ReportChanges", KeyReportChanges},
    {"NoDots", KeyNoDots},
    {"DefaultGroup", KeyDefaultGroup},
    {"GroupName", KeyGroupName},
    {"GroupStyle", KeyGroupStyle},
    {"GroupDivision", KeyGroupDivision},
    {"GroupOrigin", KeyGroupOrigin},
};

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

// GroupName is left out because it opens a block instead of filling one.
bool IsGroupKeyword(ConfigKeyword key) {
  return key == KeyGroupStyle || key == KeyGroupDivision ||
         key == KeyGroupOrigin;
}

// These optionals tell whether a keyword was seen, not whether it had a value, so an empty
// GroupOrigin counts. Acs is set along with Division, so three different keywords complete a
// block.
bool IsComplete(const GroupDef& group) {
  return group.Style && group.Division && group.Origin && group.Acs;
}

// Applies a top-level line. Returns true when it starts a group block.
bool ApplyTopLevel(ConfigKeyword key, const ConfigLine& line,
                   long long line_number) {
  // A repeated path keyword replaces the earlier value.
  switch (key) {
  case KeySquishCfg:
    Settings.SquishCfgPath = std::string(line.Value);
    return false;
  case KeyFidoConfig:
    Settings.FidoConfigPath = std::string(line.Value);
    return false;
  case KeyEchoAreaFile:
    Settings.CtlPath = std::string(line.Value);
    return false;
  case KeyIncludePassThrough:
    // The switch keywords ignore their value: the mere presence of the line sets them.
    Settings.IncludePassThrough = true;
    return false;
  case KeySortAreas:
    Settings.SortAreas = true;
    return false;
  case KeyReportChanges:
    Settings.ReportChanges = true;
    return false;
  case KeyNoDots:
    Settings.ProgressDots = false;
    return false;
  case KeyDefaultGroup:
    if (line.Value.empty()) {
      Settings.DefaultGroupName.reset();  // no value cancels an earlier line
    } else {
      // A value that is not empty starts with a word, so the stored name has at least one
      // character; ResolveDefaultGroup depends on that.
      Settings.DefaultGroupName = std::string(WordAt(line.Value, 1));
    }
    return false;
  case KeyGroupName:
    return true;
  default:
    // An unknown keyword is only reported; reading goes on with the next line.
    ReportMessage(FormLine, WithBeep, "Unknown keyword '%s' in line %lli",
                  std::string(line.Text).c_str(), line_number);
    return false;
  }
}

void ApplyGroupLine(GroupDef& group, ConfigKeyword key, const ConfigLine& line,
                    long long line_number) {
  switch (key) {
  case KeyGroupStyle:
    group.Style = std::string(line.Value);
    break;
  case KeyGroupDivision:
    group.Division = std::string(line.Value);
    // The third word of the value is kept a second time: "A B C" gives Acs "C", while Division
    // holds the whole text. With fewer words Acs is empty but still set.
    group.Acs = std::string(WordAt(line.Value, 3));
    break;
  case KeyGroupOrigin:
    group.Origin = std::string(line.Value);
    break;
  default:
    // The block stays open after this message, so the keywords it still lacks can follow.
    ReportMessage(FormLine, WithBeep,
                  "Unknown keyword '%s' in line %lli (the group has to be "
                  "completed first!)",
                  std::string(line.Text).c_str(), line_number);
    break;
  }
}

// Exactly one source of areas; an empty FidoConfig takes FIDOCONFIG's file.
void CheckSource() {
  if (Settings.SquishCfgPath && Settings.FidoConfigPath) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Keywords SquishCFG and FidoConfig exclude each other "
                  "(correct %s)!",
                  kConfigFileName);
    Finish(ExitMissingKeyword);
  }
  if (!Settings.SquishCfgPath && !Settings.FidoConfigPath) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Keyword SquishCFG isn't set (correct %s)!", kConfigFileName);
    Finish(ExitMissingKeyword);
  }
  if (Settings.FidoConfigPath && Settings.FidoConfigPath->empty()) {
    // An empty value is accepted only if the environment supplies the name; from here on the path
    // is never empty.
    std::optional<std::string> named = PlatformGetEnv("FIDOCONFIG");
    if (!named || named->empty()) {
      ReportMessage(FormBlankBefore, NoBeep,
                    "Keyword FidoConfig needs a file name when FIDOCONFIG is "
                    "not set (correct %s)!",
                    kConfigFileName);
      Finish(ExitMissingKeyword);
    }
    Settings.FidoConfigPath = *named;
  }
}

// The group keywords |group| lacks, in the order of the block, joined by
// ", "; empty for a complete group.
std::string MissingGroupKeywords(const GroupDef& group) {
  // Acs needs no entry, since GroupDivision sets it. A block with only a division gives
  // "GroupStyle, GroupOrigin".
  const struct {
    bool Set;
    const char* Keyword;
  } keys[] = {{group.Style.has_value(), "GroupStyle"},
              {group.Division.has_value(), "GroupDivision"},
              {group.Origin.has_value(), "GroupOrigin"}};
  std::string missing;
  for (const auto& key : keys) {
    if (!key.Set) {
      if (!missing.empty()) {
        missing += ", ";
      }
      missing += key.Keyword;
    }
  }
  return missing;
}

// A block left incomplete would put "(null)" into the CTL file in place of
// its missing texts: the first one stops the run.
void CheckGroupsComplete() {
  for (const GroupDef& group : Settings.Groups) {
    std::string missing = MissingGroupKeywords(group);
    if (!missing.empty()) {
      ReportMessage(FormBlankBefore, NoBeep,
                    "Group %s is not complete: %s missing (correct %s)!",
                    group.Name.c_str(), missing.c_str(), kConfigFileName);
      Finish(ExitMissingKeyword);
    }
  }
}

// Finds the group DefaultGroup names as the areas of the source name theirs:
// a Squish area by the first character, a fidoconfig area by the word.
void ResolveDefaultGroup() {
  if (!Settings.DefaultGroupName) {
    return;
  }
  std::string name = *Settings.DefaultGroupName;
  // CheckSource has made sure that exactly one source is set, so no fidoconfig path means a Squish
  // configuration.
  bool by_letter = !Settings.FidoConfigPath;
  if (by_letter) {
    // "Fido" is cut to "F", which is also what the message below then prints.
    name.resize(1);
  }
  for (size_t i = 0; i < Settings.Groups.size(); ++i) {
    const GroupDef& group = Settings.Groups[i];
    // Both comparisons respect case, and the first of several matching groups wins.
    if (by_letter ? group.Letter == name.front() : group.Name == name) {
      // The group is kept as its index in Settings.Groups, so the order of that list must not
      // change afterwards.
      Settings.DefaultGroup = static_cast<std::uint32_t>(i);
      return;
    }
  }
  ReportMessage(FormBlankBefore, NoBeep,
                "DefaultGroup %s has no group block (correct %s)!",
                name.c_str(), kConfigFileName);
  Finish(ExitMissingKeyword);
}

}  // namespace

ConfigLine ClassifyConfigLine(std::string_view line) {
  ConfigLine result;
  if (line.empty()) {
    return result;  // a NUL as first character ends the text right there
  }
  char first = line.front();
  // A keyword has to start in the first column: an indented line is skipped like a comment.
  if (first == '%' || first == ';' || IsBlank(first) || first == '\n') {
    return result;
  }
  result.Ignored = false;
  // A line holding just a line feed has already returned, so some text remains after the cut.
  if (line.back() == '\n') {
    line.remove_suffix(1);
  }
  result.Text = line;
  size_t start = 0;
  while (start < line.size() && IsWhiteSpace(line[start])) {
    ++start;
  }
  size_t end = start;
  // This ends the keyword at more characters than the blanks that separate words: "NoDots\r" still
  // gives "NoDots".
  while (end < line.size() && !IsWhiteSpace(line[end])) {
    ++end;
  }
  result.Keyword = line.substr(start, end - start);
  // The value runs to the end of the line, trailing blanks included: "GroupName  F Fido\n" gives
  // "F Fido".
  result.Value = RestFrom(line, 2);
  return result;
}

ConfigKeyword FindConfigKeyword(std::string_view word) {
  for (const KeywordName& keyword : kKeywords) {
    if (EqualIgnoringCase(word, keyword.Name)) {
      return keyword.Key;
    }
  }
  return KeyUnknown;
}

void ReadConfigFile() {
  PrintConsole(FormatText("%s Reading config file %s\n", kPlatformProgressMark,
                          kConfigFileName));
  PlatformReader file;
  if (!PlatformOpenRead(kConfigFileName, file)) {
    FinishIfUnreadable(kConfigFileName, file);
    ReportMessage(FormBlankBefore, NoBeep, "Config file %s not found!",
                  kConfigFileName);
    Finish(ExitFileNotFound);
  }
  bool in_block = false;
  GroupDef block;
  long long line_number = 0;
  std::string_view raw;
  while (PlatformReadLine(file, raw)) {
    // Ignored lines count too, so the numbers in messages match the file.
    ++line_number;
    ConfigLine line = ClassifyConfigLine(raw);
    if (line.Ignored) {
      continue;
    }
    ConfigKeyword key = FindConfigKeyword(line.Keyword);
    if (in_block && key == KeyGroupName) {
      // A new block ends the unfinished one, which the checks below report.
      Settings.Groups.push_back(block);
      in_block = false;
    }
    // Not an else branch: a GroupName line that has just closed a block must also pass through
    // here to open its own.
    if (!in_block) {
      if (IsGroupKeyword(key)) {
        key = KeyUnknown;  // group keywords mean nothing outside a block
      }
      if (ApplyTopLevel(key, line, line_number)) {
        in_block = true;
        // Starting afresh matters: texts left from the previous block would make the new one look
        // complete after its first line.
        block = GroupDef{};
        // For the value "F Fido" the letter is 'F' and the name "F"; for "Fido" they are 'F' and
        // "Fido".
        block.Letter = line.Value.empty() ? '\0' : line.Value.front();
        block.Name = std::string(WordAt(line.Value, 1));
      }
      continue;
    }
    // Top-level keywords are not applied inside a block; they are turned into KeyUnknown and
    // reported.
    ApplyGroupLine(block, IsGroupKeyword(key) ? key : KeyUnknown, line,
                   line_number);
    // The block closes itself with its last lacking keyword, whatever their order; a further group
    // keyword is then reported as unknown.
    if (IsComplete(block)) {
      Settings.Groups.push_back(block);
      in_block = false;
    }
  }
  // The loop ends on a failed read as well as at the end of the file; this flag tells them apart.
  if (file.Failed) {
    ReportReadError(kConfigFileName);
  }
  if (in_block) {
    Settings.Groups.push_back(block);  // the end of the file ends the block too
  }
  PlatformCloseRead(file);

  CheckSource();
  if (!Settings.CtlPath) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Keyword EchoAreaFile isn't set (correct %s)!",
                  kConfigFileName);
    Finish(ExitMissingKeyword);
  }
  if (Settings.Groups.empty()) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Keyword(s) Group* isn't set (correct %s)!", kConfigFileName);
    Finish(ExitMissingKeyword);
  }
  // Must come before the default group is resolved, so that an incomplete block is reported first.
  CheckGroupsComplete();
  ResolveDefaultGroup();
}
