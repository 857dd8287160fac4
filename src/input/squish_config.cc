// The reader of the echo-area lines of the Squish configuration file.
#include "input/squish_config.h"

#include <cstring>
#include <string>

#include "input/words.h"
#include "platform/platform.h"
#include "run/report.h"

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Walks the words once: the pass-through flag may be any word, the storage
// format comes from the flags after the path, the last one winning.
void ScanFlagWords(std::string_view line, bool& pass_through, bool& squish) {
  size_t at = 0;
  int word = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) {
      ++at;
    }
    size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) {
      ++at;
    }
    if (start == at) {
      break;
    }
    ++word;
    std::string_view text = line.substr(start, at - start);
    if (text == "-0" || text == "-0\n") {
      pass_through = true;
    }
    if (word > 3) {
      if (StartsWith(text, "-$")) {
        squish = true;
      } else if (StartsWith(text, "-f")) {
        squish = false;
      }
    }
  }
}

}  // namespace

AreaLine ParseAreaLine(std::string_view line, bool include_pass_through) {
  AreaLine result;
  if (line.size() < 8 || !EqualIgnoringCase(line.substr(0, 8), "ECHOAREA")) {
    return result;
  }
  bool pass_through = false;
  ScanFlagWords(line, pass_through, result.Squish);
  if (pass_through && !include_pass_through) {
    result.Kind = PassThroughLine;
    return result;
  }
  size_t group = line.find("-$g");
  if (group == std::string_view::npos) {
    result.Kind = NoGroupLine;
    return result;
  }
  result.Kind = AcceptedLine;
  // A mark at the very end has the end of the text after it.
  result.Group = group + 3 < line.size() ? line[group + 3] : '\0';
  result.Tag = WordAt(line, 2);
  result.Path = WordAt(line, 3);
  if (line.find("-$n") != std::string_view::npos) {
    size_t open = line.find('"');
    size_t close =
        open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close != std::string_view::npos) {
      result.Description = line.substr(open + 1, close - open - 1);
    }
  }
  return result;
}

AreaDef MakeAreaDef(const AreaLine& line, TextStore& texts) {
  AreaDef area;
  area.Group = line.Group;
  area.Squish = line.Squish;
  size_t tag_size = line.Tag.size();
  char* tag = ReserveText(texts, 2 * tag_size);
  char* name = tag + tag_size;
  for (size_t i = 0; i < tag_size; ++i) {
    tag[i] = UpperAscii(line.Tag[i]);
    name[i] = tag[i] == '.' ? '_' : tag[i];
  }
  area.Tag = std::string_view(tag, tag_size);
  area.Name = std::string_view(name, tag_size);
  area.Path = KeepText(texts, line.Path);
  if (line.Description) {
    area.Description = KeepText(texts, *line.Description);
  }
  return area;
}

void ReadSquishConfig() {
  const std::string& path = *Settings.SquishCfgPath;
  PrintConsole(
      FormatText("\xfe Opening Squish config file %s\n", path.c_str()));
  PlatformReader file;
  if (!PlatformOpenRead(path, file)) {
    ReportMessage(FormBlankBefore, NoBeep, "Squish config file %s not found!",
                  path.c_str());
    Finish(ExitFileNotFound);
  }
  int line_number = 0;
  std::string_view raw;
  while (PlatformReadLine(file, raw)) {
    ++line_number;
    AreaLine line = ParseAreaLine(raw, Settings.IncludePassThrough);
    if (line.Kind == NoGroupLine) {
      ReportMessage(FormLine, NoBeep,
                    "Missing group in line %i!\n%s\nLine is beeing ignored!\n",
                    line_number, std::string(raw).c_str());
    } else if (line.Kind == AcceptedLine) {
      Settings.AreaStore.push_back(MakeAreaDef(line, Settings.Texts));
      Settings.AreaList.push_back(&Settings.AreaStore.back());
      if (Settings.ProgressDots) {
        PrintConsole(".");
      }
    }
  }
  PlatformCloseRead(file);
  if (Settings.ProgressDots && !Settings.AreaList.empty()) {
    PrintConsole("\n");
  }
}
