// The reader of the program's own configuration file, VELKORN.CFG.
#include "input/config_file.h"

#include <string>

#include "input/words.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/run_settings.h"

namespace {

struct KeywordName {
  const char* Name;
  ConfigKeyword Key;
};

constexpr KeywordName kKeywords[] = {
    {"SquishCFG", KeySquishCfg},
    {"FidoConfig", KeyFidoConfig},
    {"EchoAreaFile", KeyEchoAreaFile},
    {"IncludePassThrough", KeyIncludePassThrough},
    {"SortAreas", KeySortAreas},
    {"ReportChanges", KeyReportChanges},
    {"NoDots", KeyNoDots},
    {"GroupName", KeyGroupName},
    {"GroupStyle", KeyGroupStyle},
    {"GroupDivision", KeyGroupDivision},
    {"GroupOrigin", KeyGroupOrigin},
};

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

bool IsGroupKeyword(ConfigKeyword key) {
  return key == KeyGroupStyle || key == KeyGroupDivision ||
         key == KeyGroupOrigin;
}

bool IsComplete(const GroupDef& group) {
  return group.Style && group.Division && group.Origin && group.Acs;
}

// Applies a top-level line. Returns true when it starts a group block.
bool ApplyTopLevel(ConfigKeyword key, const ConfigLine& line, int line_number) {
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
  case KeyGroupName:
    return true;
  default:
    ReportMessage(FormLine, WithBeep, "Unknown keyword '%s' in line %i",
                  std::string(line.Text).c_str(), line_number);
    return false;
  }
}

void ApplyGroupLine(GroupDef& group, ConfigKeyword key, const ConfigLine& line,
                    int line_number) {
  switch (key) {
  case KeyGroupStyle:
    group.Style = std::string(line.Value);
    break;
  case KeyGroupDivision:
    group.Division = std::string(line.Value);
    group.Acs = std::string(WordAt(line.Value, 3));
    break;
  case KeyGroupOrigin:
    group.Origin = std::string(line.Value);
    break;
  default:
    ReportMessage(FormLine, WithBeep,
                  "Unknown keyword '%s' in line %i (the group has to be "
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

}  // namespace

ConfigLine ClassifyConfigLine(std::string_view line) {
  ConfigLine result;
  if (line.empty()) {
    return result;  // a NUL as first character ends the text right there
  }
  char first = line.front();
  if (first == '%' || first == ';' || IsBlank(first) || first == '\n') {
    return result;
  }
  result.Ignored = false;
  if (line.back() == '\n') {
    line.remove_suffix(1);
  }
  result.Text = line;
  size_t start = 0;
  while (start < line.size() && IsWhiteSpace(line[start])) {
    ++start;
  }
  size_t end = start;
  while (end < line.size() && !IsWhiteSpace(line[end])) {
    ++end;
  }
  result.Keyword = line.substr(start, end - start);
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
    ReportMessage(FormBlankBefore, NoBeep, "Config file %s not found!",
                  kConfigFileName);
    Finish(ExitFileNotFound);
  }
  bool in_block = false;
  GroupDef block;
  int line_number = 0;
  std::string_view raw;
  while (PlatformReadLine(file, raw)) {
    ++line_number;
    ConfigLine line = ClassifyConfigLine(raw);
    if (line.Ignored) {
      continue;
    }
    ConfigKeyword key = FindConfigKeyword(line.Keyword);
    if (!in_block) {
      if (IsGroupKeyword(key)) {
        key = KeyUnknown;  // group keywords mean nothing outside a block
      }
      if (ApplyTopLevel(key, line, line_number)) {
        in_block = true;
        block = GroupDef{};
        block.Letter = line.Value.empty() ? '\0' : line.Value.front();
        block.Name = std::string(WordAt(line.Value, 1));
      }
      continue;
    }
    ApplyGroupLine(block, IsGroupKeyword(key) ? key : KeyUnknown, line,
                   line_number);
    if (IsComplete(block)) {
      Settings.Groups.push_back(block);
      in_block = false;
    }
  }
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
}
