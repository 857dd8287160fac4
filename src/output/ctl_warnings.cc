// Where the BBS's CTL compiler would misread the CTL file: lines it cuts,
// and '%' and ';' it takes for the start of a comment.
#include "output/ctl_warnings.h"

#include <optional>

#include "run/report.h"

namespace {

// The keywords of the lines, by CtlLineKind.
constexpr const char* kKeywords[] = {
    "MsgArea", "ACS", "Desc",  "Path",
    "Origin",  "Tag", "Style", "MsgDivisionBegin"};

// A value this long or shorter fits on any block line: after the 16
// characters of indent and keyword, and with the " *.MSG" that a Style line
// may add.
constexpr size_t kSafeValueLength = kLongestBlockLine - 16 - 6;

bool IsGroupWide(CtlLineKind kind) {
  return kind == LineAcs || kind == LineOrigin || kind == LineStyle;
}

// Whether |text| holds a '%' or ';'. Without an early exit the loop over a
// few dozen bytes compiles to vector code; nearly every value holds neither.
bool HasCommentMark(std::string_view text) {
  unsigned char found = 0;
  for (char c : text) {
    found |= static_cast<unsigned char>((c == '%') | (c == ';'));
  }
  return found != 0;
}

// Whether a block line that shows |value| might be misread.
bool MayBeMisread(std::string_view value) {
  return value.size() > kSafeValueLength || HasCommentMark(value);
}

bool MayBeMisread(const std::optional<std::string>& value) {
  return value && MayBeMisread(std::string_view(*value));
}

// The kind of a block line, by its first word; none for an empty line or
// the block's end.
std::optional<CtlLineKind> KindOfLine(std::string_view line) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view word = line.substr(start);
  word = word.substr(0, word.find(' '));
  for (int kind = LineMsgArea; kind <= LineStyle; ++kind) {
    if (word == kKeywords[kind]) {
      return static_cast<CtlLineKind>(kind);
    }
  }
  return std::nullopt;
}

// Splits off the first line of |text|, without its line feed.
std::string_view TakeLine(std::string_view& text) {
  size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

GroupCheck StartGroupCheck(const GroupDef& group) {
  GroupCheck check;
  check.Group = &group;
  check.EveryBlock = MayBeMisread(group.Acs) || MayBeMisread(group.Origin) ||
                     MayBeMisread(group.Style);
  return check;
}

void CheckAreaBlock(GroupCheck& check, const AreaDef& area,
                    std::string_view block, std::vector<CtlWarning>& warnings) {
  // The name has the tag's length and its '%' and ';'; a path may end in a
  // line feed, which only makes it look longer.
  if (!check.EveryBlock && !MayBeMisread(area.Tag) &&
      !MayBeMisread(area.Path) &&
      !(area.Description && MayBeMisread(*area.Description))) {
    return;
  }
  unsigned noted = 0;
  while (!block.empty()) {
    std::string_view line = TakeLine(block);
    std::optional<CtlLineKind> kind = KindOfLine(line);
    if (!kind) {
      continue;
    }
    char ends_at = 0;
    if (line.size() <= kLongestBlockLine) {
      // The indent and the keyword hold neither mark: the first in the line
      // is the first in the value.
      size_t mark = line.find_first_of("%;");
      if (mark == std::string_view::npos) {
        continue;
      }
      ends_at = line[mark];
    }
    bool group_wide = IsGroupWide(*kind);
    unsigned& seen = group_wide ? check.Noted : noted;
    unsigned bit = 1u << *kind;
    if ((seen & bit) != 0) {
      continue;
    }
    seen |= bit;
    warnings.push_back(
        CtlWarning{check.Group, group_wide ? nullptr : &area, *kind, ends_at});
  }
}

void CheckDivisionHeader(const GroupDef& group, std::string_view header,
                         std::vector<CtlWarning>& warnings) {
  while (!header.empty()) {
    if (TakeLine(header).size() > kLongestOuterLine) {
      warnings.push_back(CtlWarning{&group, nullptr, LineDivision, 0});
      return;
    }
  }
}

std::string CtlWarningText(const CtlWarning& warning) {
  const char* group = warning.Group->Name.c_str();
  if (warning.Kind == LineDivision) {
    return FormatText(
        "Group %s: the BBS compiler cuts its MsgDivisionBegin line after 254 "
        "characters!",
        group);
  }
  const char* keyword = kKeywords[warning.Kind];
  if (warning.Area == nullptr) {
    return warning.EndsAt != 0
               ? FormatText(
                     "Group %s: the BBS compiler ends its %s line at "
                     "'%c'!",
                     group, keyword, warning.EndsAt)
               : FormatText(
                     "Group %s: the BBS compiler cuts its %s line "
                     "after 119 characters!",
                     group, keyword);
  }
  std::string tag(warning.Area->Tag);
  return warning.EndsAt != 0
             ? FormatText("Area %s: the BBS compiler ends its %s line at '%c'!",
                          tag.c_str(), keyword, warning.EndsAt)
             : FormatText(
                   "Area %s: the BBS compiler cuts its %s line after "
                   "119 characters!",
                   tag.c_str(), keyword);
}

void ReportCtlWarnings(const std::vector<CtlWarning>& warnings) {
  for (const CtlWarning& warning : warnings) {
    ReportMessage(FormLine, NoBeep, "%s", CtlWarningText(warning).c_str());
  }
}
