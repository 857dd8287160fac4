// The reader of the echo areas of the Squish configuration file, its
// includes and its areas file.
#include "input/squish_config.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "input/area_groups.h"
#include "input/areas_file.h"
#include "input/fido_config.h"
#include "input/group_names.h"
#include "input/words.h"
#include "platform/platform.h"
#include "run/report.h"

namespace {

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Eight bytes of |text| from |at| in one integer, for scanning a word at a
// time: the aligned columns of a hub's file are mostly blanks.
uint64_t EightBytes(std::string_view text, size_t at) {
  uint64_t bytes;
  std::memcpy(&bytes, text.data() + at, sizeof bytes);
  return bytes;
}

constexpr uint64_t kOnes = 0x0101010101010101;
// The scans a word at a time read the first byte in the lowest bits.
constexpr bool kWordScans = std::endian::native == std::endian::little;

// The bytes equal to |c| among |bytes|, each marked by its top bit. The
// lowest mark is always right; a byte above a match may be marked too.
uint64_t MatchBytes(uint64_t bytes, char c) {
  uint64_t x = bytes ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x & (kOnes << 7);
}

size_t LowestMarked(uint64_t marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / 8;
}

// Eight bytes with the ASCII letters a to z upper-cased, all others kept.
// No sum carries into the next byte: seven bits plus less than 0x80.
uint64_t UpperAsciiBytes(uint64_t bytes) {
  constexpr uint64_t kLow7 = kOnes * 0x7F;
  uint64_t low7 = bytes & kLow7;
  uint64_t from_a = low7 + kOnes * (0x80 - 'a');
  uint64_t past_z = low7 + kOnes * (0x80 - 'z' - 1);
  uint64_t lower = from_a & ~past_z & ~bytes & (kOnes << 7);
  return bytes - (lower >> 2);  // 0x80 >> 2 is the case bit
}

// The end of the word that starts at |at|.
size_t SkipWord(std::string_view line, size_t at) {
  if constexpr (kWordScans) {
    for (; at + 8 <= line.size(); at += 8) {
      uint64_t bytes = EightBytes(line, at);
      uint64_t blanks = MatchBytes(bytes, ' ') | MatchBytes(bytes, '\t');
      if (blanks != 0) {
        return at + LowestMarked(blanks);
      }
    }
  }
  while (at < line.size() && !IsBlank(line[at])) {
    ++at;
  }
  return at;
}

// The end of the blanks that start at |at|.
size_t SkipBlanks(std::string_view line, size_t at) {
  if constexpr (kWordScans) {
    for (; at + 8 <= line.size(); at += 8) {
      uint64_t others = EightBytes(line, at) ^ (kOnes * ' ');
      if (others != 0) {
        at += static_cast<size_t>(std::countr_zero(others)) / 8;
        break;
      }
    }
  }
  while (at < line.size() && IsBlank(line[at])) {
    ++at;
  }
  return at;
}

// The first '-' in |line| from |at| on, or the size of the line.
size_t NextDash(std::string_view line, size_t at) {
  if (at >= line.size()) {
    return line.size();
  }
  const void* dash = std::memchr(line.data() + at, '-', line.size() - at);
  return dash
             ? static_cast<size_t>(static_cast<const char*>(dash) - line.data())
             : line.size();
}

// Whether the line starts with the keyword, in any case: each byte ORed
// with 0x20 matches a lower-case letter only if it was that letter in
// either case.
bool StartsWithEchoArea(std::string_view line) {
  if (line.size() < 8) {
    return false;
  }
  uint64_t expected;
  std::memcpy(&expected, "echoarea", sizeof expected);
  return (EightBytes(line, 0) | kOnes * 0x20) == expected;
}

}  // namespace

AreaLine ParseAreaLine(std::string_view line, bool include_pass_through) {
  AreaLine result;
  if (!StartsWithEchoArea(line)) {
    return result;
  }
  // The keyword is the first word; then the tag and the path.
  size_t size = line.size();
  size_t tag_start = SkipBlanks(line, SkipWord(line, 0));
  size_t tag_end = SkipWord(line, tag_start);
  size_t path_start = SkipBlanks(line, tag_end);
  size_t path_end = SkipWord(line, path_start);
  // Words after the path start past its end; a line of fewer than three
  // words has none.
  size_t flags_from = path_start < size ? path_end : size;

  // Every mark starts with '-', so one look at each hyphen finds them all:
  // the first "-$g", any "-$n", and the flag words, which start with it.
  size_t group = std::string_view::npos;
  bool has_description = false;
  bool pass_through = false;
  for (size_t at = NextDash(line, 0); at < size; at = NextDash(line, at + 1)) {
    char next = at + 1 < size ? line[at + 1] : '\0';
    if (next == '$' && at + 2 < size) {
      if (line[at + 2] == 'g' && group == std::string_view::npos) {
        group = at;
      } else if (line[at + 2] == 'n') {
        has_description = true;
      }
    }
    if (at == 0 || IsBlank(line[at - 1])) {
      // A word of its own: "-0" (or "-0" and the line feed) anywhere marks
      // a pass-through area; after the path the last "-$..." or "-f..."
      // decides the storage format.
      if (next == '0') {
        size_t after = at + 2;
        if (after < size && line[after] == '\n') {
          ++after;
        }
        pass_through = pass_through || after == size || IsBlank(line[after]);
      }
      if (at >= flags_from) {
        if (next == '$') {
          result.Squish = true;
        } else if (next == 'f') {
          result.Squish = false;
        }
      }
    }
  }
  if (pass_through && !include_pass_through) {
    result.Kind = PassThroughLine;
    return result;
  }
  if (group == std::string_view::npos) {
    result.Kind = NoGroupLine;  // its fields still count for DefaultGroup
  } else {
    result.Kind = AcceptedLine;
    // A mark at the very end has the end of the text after it.
    result.Group = group + 3 < size ? line[group + 3] : '\0';
  }
  result.Tag = line.substr(tag_start, tag_end - tag_start);
  result.Path = line.substr(path_start, path_end - path_start);
  if (has_description) {
    result.Description = FirstQuotedText(line);
  }
  return result;
}

std::optional<std::string_view> FirstQuotedText(std::string_view text) {
  size_t open = text.find('"');
  size_t close =
      open == std::string_view::npos ? open : text.find('"', open + 1);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  return text.substr(open + 1, close - open - 1);
}

void ReserveAreaList(size_t file_size, size_t shortest_area) {
  constexpr size_t kMostReserved = size_t{1} << 24;
  size_t most = std::min(file_size / shortest_area + 1, kMostReserved);
  std::vector<AreaDef>& list = Settings.AreaList;
  if (most > list.capacity()) {
    list.reserve(most);
    PlatformAdviseLargeTable(list.data(), list.capacity() * sizeof(AreaDef));
  }
}

AreaDef MakeAreaDef(const AreaLine& line, std::uint32_t group,
                    TextStore& texts) {
  char* tag = nullptr;
  size_t tag_size = line.Tag.size();
  AreaDef area =
      MakeAreaRecord(tag_size, line.Path, line.Description,
                     line.Squish ? kAreaSquish : 0, group, texts, &tag);
  size_t i = 0;
  for (; i + 8 <= tag_size; i += 8) {
    uint64_t upper = UpperAsciiBytes(EightBytes(line.Tag, i));
    std::memcpy(tag + i, &upper, sizeof upper);
  }
  for (; i < tag_size; ++i) {
    tag[i] = UpperAscii(line.Tag[i]);
  }
  return area;
}

namespace {

// A Squish file being read: the main file, then each include inside it.
struct SquishFile {
  std::string Path;  // as opened, for the messages
  PlatformReader Reader;
  std::string Key;  // PlatformFileKey; empty when the system cannot tell
  long long LineNumber = 0;  // per file, every read
};

// What a reading of the Squish files carries from file to file.
struct SquishReading {
  std::vector<std::unique_ptr<SquishFile>> Files;  // the main file first
  // The keys of Files: a file included while it is being read would never
  // end. One read before is read again, as the tosser does.
  std::unordered_set<std::string> Open;
  std::optional<std::string> AreasFile;  // the last AreasBBS line's file
  std::array<std::uint32_t, 256> Letters{};
};

// An area line takes at least "EchoArea-$g" and its line end; in an areas
// file "p t -$gA" and its line end.
constexpr size_t kShortestEchoArea = 11;
constexpr size_t kShortestAreasFileLine = 9;

// Makes room for the areas of a further file of |file_size| bytes, on top
// of those already kept. The room at least doubles, so that many small
// includes cost no more moves than one large file.
void ReserveMoreAreas(size_t file_size, size_t shortest_area) {
  const std::vector<AreaDef>& list = Settings.AreaList;
  size_t most = list.size() + file_size / shortest_area + 1;
  if (most > list.capacity()) {
    most = std::max(most, 2 * list.capacity());
    ReserveAreaList((most - 1) * shortest_area, shortest_area);
  }
}

// Opens the main file or an include, |path|, on top of the files being
// read, ending the run when it lies too deep, cannot be opened, or is being
// read already.
void OpenSquishFile(SquishReading& reading, const std::string& path) {
  if (reading.Files.size() > kMostNestedIncludes) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Squish config file %s: includes nested too deep!",
                  path.c_str());
    Finish(ExitMissingKeyword);
  }
  auto file = std::make_unique<SquishFile>();
  file->Path = path;
  // The reader's buffer is small until a line needs more: a deep chain of
  // includes stays cheap.
  if (!PlatformOpenRead(path, file->Reader)) {
    FinishIfUnreadable(path, file->Reader);
    ReportMessage(FormBlankBefore, NoBeep, "Squish config file %s not found!",
                  path.c_str());
    Finish(ExitFileNotFound);
  }
  file->Key = PlatformFileKey(file->Reader);
  if (!file->Key.empty() && !reading.Open.insert(file->Key).second) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Squish config file %s is included twice!", path.c_str());
    Finish(ExitMissingKeyword);
  }
  ReserveMoreAreas(file->Reader.Size, kShortestEchoArea);
  reading.Files.push_back(std::move(file));
}

// Reports an area line without a group mark. The main file's message stays
// as it always was, for the logs and scripts that look for it; any other
// file is named.
void ReportMissingGroup(long long line_number, const std::string* other_file,
                        std::string_view raw) {
  if (other_file == nullptr) {
    ReportMessage(FormLine, NoBeep,
                  "Missing group in line %lli!\n%s\nLine is beeing ignored!\n",
                  line_number, std::string(raw).c_str());
  } else {
    ReportMessage(FormLine, NoBeep,
                  "Missing group in line %lli of %s!\n%s\nLine is beeing "
                  "ignored!\n",
                  line_number, other_file->c_str(), std::string(raw).c_str());
  }
}

// Keeps an accepted area, or reports a line without a group (unless a
// DefaultGroup takes it) or whose group has no block.
void TakeAreaLine(const SquishReading& reading, const AreaLine& line,
                  long long line_number, const std::string* other_file,
                  std::string_view raw) {
  if (line.Kind == NoGroupLine && Settings.DefaultGroup == kNoGroup) {
    ReportMissingGroup(line_number, other_file, raw);
  } else if (line.Kind == NoGroupLine || line.Kind == AcceptedLine) {
    std::uint32_t group =
        line.Kind == NoGroupLine
            ? Settings.DefaultGroup
            : reading.Letters[static_cast<unsigned char>(line.Group)];
    if (group == kNoGroup) {
      ReportNoGroupBlock(
          std::string_view(&line.Group, line.Group ? 1 : 0), line_number,
          other_file ? std::optional<std::string_view>(*other_file)
                     : std::nullopt,
          raw);
      return;
    }
    Settings.AreaList.push_back(MakeAreaDef(line, group, Settings.Texts));
    if (Settings.ProgressDots) {
      PrintConsole(".");
    }
  }
}

// Follows a line that names a file: an include is read next, an areas
// file once the configuration is done.
void TakeFileLine(SquishReading& reading, std::string_view raw) {
  SquishFileLine named = ParseSquishFileLine(raw);
  const std::string& main_path = *Settings.SquishCfgPath;
  if (named.Keyword == IncludeKeyword && named.Name.empty()) {
    // Names the SquishCFG file's folder, which is no file to read.
    ReportMessage(FormBlankBefore, NoBeep, "Squish config file %s not found!",
                  FidoIncludePath(main_path, named.Name).c_str());
    Finish(ExitFileNotFound);
  } else if (named.Keyword == IncludeKeyword) {
    OpenSquishFile(reading, FidoIncludePath(main_path, named.Name));
  } else if (named.Keyword == AreasBbsKeyword) {
    if (named.Name.empty()) {
      reading.AreasFile.reset();  // switched off
    } else {
      reading.AreasFile = FidoIncludePath(main_path, named.Name);
    }
  }
}

// Reads the areas file |path| after the configuration, its areas after
// those already kept. Ends the run when it cannot be opened or read (1).
void ReadAreasFile(const SquishReading& reading, const std::string& path) {
  PlatformReader file;
  if (!PlatformOpenRead(path, file)) {
    FinishIfUnreadable(path, file);
    ReportMessage(FormBlankBefore, NoBeep, "Areas file %s not found!",
                  path.c_str());
    Finish(ExitFileNotFound);
  }
  ReserveMoreAreas(file.Size, kShortestAreasFileLine);
  long long line_number = 0;
  bool had_text = false;
  std::string_view raw;
  while (PlatformReadLine(file, raw)) {
    ++line_number;
    AreaLine line =
        ParseAreasFileLine(raw, !had_text, Settings.IncludePassThrough);
    had_text = had_text || AreasFileLineHasText(raw);
    TakeAreaLine(reading, line, line_number, &path, raw);
  }
  if (file.Failed) {
    ReportReadError(path);
  }
  PlatformCloseRead(file);
}

}  // namespace

SquishFileLine ParseSquishFileLine(std::string_view line) {
  SquishFileLine result;
  if (line.empty() || IsBlank(line.front())) {
    return result;
  }
  std::string_view keyword = WordAt(line, 1);
  if (!keyword.empty() && keyword.back() == '\n') {
    keyword.remove_suffix(1);
  }
  if (EqualIgnoringCase(keyword, "Include")) {
    result.Keyword = IncludeKeyword;
  } else if (EqualIgnoringCase(keyword, "AreasBBS")) {
    result.Keyword = AreasBbsKeyword;
  } else {
    return result;
  }
  result.Name = WordAt(line, 2);
  if (!result.Name.empty() && result.Name.back() == '\n') {
    result.Name.remove_suffix(1);
  }
  return result;
}

void ReadSquishConfig() {
  const std::string& path = *Settings.SquishCfgPath;
  PrintConsole(FormatText("%s Opening Squish config file %s\n",
                          kPlatformProgressMark, path.c_str()));
  SquishReading reading;
  OpenSquishFile(reading, path);
  reading.Letters = IndexGroupLetters(Settings.Groups);
  std::string_view raw;
  while (!reading.Files.empty()) {
    SquishFile& file = *reading.Files.back();
    if (!PlatformReadLine(file.Reader, raw)) {
      if (file.Reader.Failed) {
        ReportReadError(file.Path);
      }
      PlatformCloseRead(file.Reader);
      reading.Open.erase(file.Key);
      reading.Files.pop_back();
      continue;
    }
    ++file.LineNumber;
    AreaLine line = ParseAreaLine(raw, Settings.IncludePassThrough);
    if (line.Kind != NotAreaLine) {
      TakeAreaLine(reading, line, file.LineNumber,
                   reading.Files.size() == 1 ? nullptr : &file.Path, raw);
    } else if (!raw.empty() &&  // a first look keeps other lines cheap
               ((raw.front() | 0x20) == 'i' || (raw.front() | 0x20) == 'a')) {
      TakeFileLine(reading, raw);
    }
  }
  if (reading.AreasFile) {
    ReadAreasFile(reading, *reading.AreasFile);
  }
  if (Settings.ProgressDots && !Settings.AreaList.empty()) {
    PrintConsole("\n");
  }
}
