// Where the BBS's CTL compiler would misread the CTL file: lines it cuts,
// '%' and ';' it takes for the start of a comment, and names too long for
// its buffers.
#include "output/ctl_warnings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "input/words.h"
#include "run/report.h"

namespace {

// The keywords of the lines, by CtlLineKind.
constexpr const char* kKeywords[] = {
    "MsgArea",          "ACS",         "Desc", "Path", "Origin", "Tag", "Style",
    "MsgDivisionBegin", "display file"};

bool IsGroupWide(CtlLineKind kind) {
  return kind == LineAcs || kind == LineOrigin || kind == LineStyle;
}

// Whether |text| holds a '%' or ';'.
bool HasCommentMark(std::string_view text) {
  return text.find_first_of("%;") != std::string_view::npos;
}

// Whether a block line that shows |value| might be cut.
bool MayBeCut(std::string_view value) {
  return value.size() > kSafeValueLength;
}

bool MayBeMisread(const std::optional<std::string>& value) {
  return value && (MayBeCut(*value) || HasCommentMark(*value));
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

// The first |byte| in |text| from |from| on, or the size of the text. The
// library's search reads many bytes at a time.
size_t FindByte(std::string_view text, char byte, size_t from) {
  if (from >= text.size()) {
    return text.size();
  }
  const void* found = std::memchr(text.data() + from, byte, text.size() - from);
  return found != nullptr ? static_cast<size_t>(
                                static_cast<const char*>(found) - text.data())
                          : text.size();
}

// The division name of |group|'s division line, the second word, when the
// line opens a division; none when it is not a MsgDivisionBegin line. The
// compiler takes the words from the whole line, however long.
std::optional<std::string_view> DivisionName(const GroupDef& group) {
  if (!group.Division ||
      !EqualIgnoringCase(WordAt(*group.Division, 1), "MsgDivisionBegin")) {
    return std::nullopt;
  }
  return WordAt(*group.Division, 2);
}

void AddGroupWarning(CtlCheck& check, const GroupDef& group, CtlLineKind kind,
                     CtlFault fault) {
  check.Warnings.push_back(CtlWarning{&group, nullptr, kind, fault, 0});
}

// Takes up |group|, whose division lines are |piece|: the faults of its
// division line, in the order cut, '.', name, ACS word, display-file word.
void StartGroup(CtlCheck& check, const GroupDef& group,
                std::string_view piece) {
  check.Group = &group;
  check.EveryBlock = MayBeMisread(group.Acs) || MayBeMisread(group.Origin) ||
                     MayBeMisread(group.Style);
  check.GroupNoted = 0;
  check.NamePrefix = FullNamePrefix(group);
  while (!piece.empty()) {
    if (TakeLine(piece).size() > kLongestOuterLine) {
      AddGroupWarning(check, group, LineDivision, FaultCut);
      break;
    }
  }
  std::optional<std::string_view> name = DivisionName(group);
  if (!name) {
    return;
  }
  if (name->find('.') != std::string_view::npos) {
    AddGroupWarning(check, group, LineDivision, FaultDot);
  }
  if (name->size() > kLongestDivisionName) {
    AddGroupWarning(check, group, LineDivision, FaultOverflow);
  }
  if (WordAt(*group.Division, 3).size() > kLongestDivisionWord) {
    AddGroupWarning(check, group, LineAcs, FaultOverflow);
  }
  if (WordAt(*group.Division, 4).size() > kLongestDivisionWord) {
    AddGroupWarning(check, group, LineDisplayFile, FaultOverflow);
  }
}

// Warns of |area|'s MsgArea line, |line|, which the compiler reads as the
// lines outside the blocks, and then of the area's full name.
void CheckMsgAreaLine(CtlCheck& check, const AreaDef& area,
                      std::string_view line) {
  if (line.size() > kLongestOuterLine) {
    check.Warnings.push_back(
        CtlWarning{check.Group, &area, LineMsgArea, FaultCut, 0});
  }
  // The MsgArea name has the tag's length.
  if (area.TagSize + check.NamePrefix > kLongestFullName) {
    check.Warnings.push_back(
        CtlWarning{check.Group, &area, LineMsgArea, FaultOverflow, 0});
  }
}

// Looks at each line of |block|, the block of |area|.
void CheckBlockLines(CtlCheck& check, const AreaDef& area,
                     std::string_view block) {
  unsigned noted = 0;
  while (!block.empty()) {
    std::string_view line = TakeLine(block);
    std::optional<CtlLineKind> kind = KindOfLine(line);
    if (!kind) {
      continue;
    }
    if (*kind == LineMsgArea) {
      if ((noted & 1u) == 0) {
        noted |= 1u;
        CheckMsgAreaLine(check, area, line);
      }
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
    unsigned& seen = group_wide ? check.GroupNoted : noted;
    unsigned bit = 1u << *kind;
    if ((seen & bit) != 0 || (group_wide && check.Group == nullptr)) {
      continue;
    }
    seen |= bit;
    check.Warnings.push_back(
        CtlWarning{check.Group, group_wide ? nullptr : &area, *kind,
                   ends_at != 0 ? FaultEnds : FaultCut, ends_at});
  }
}

// Looks at the lines of |part|, whose text is |piece|. Kept out of line, so
// that the loop that passes over the parts stays small.
[[gnu::noinline]] void CheckPart(CtlCheck& check, const CtlPart& part,
                                 std::string_view piece) {
  if (part.Area == nullptr) {
    StartGroup(check, *part.Group, piece);
  } else {
    CheckBlockLines(check, *part.Area, piece);
  }
}

}  // namespace

size_t FullNamePrefix(const GroupDef& group) {
  std::optional<std::string_view> name = DivisionName(group);
  return name ? name->size() + 1 : 0;
}

void NoteGroupStart(CtlCheck& check, const GroupDef& group, size_t offset) {
  check.NotedNamePrefix = FullNamePrefix(group);
  check.Parts.push_back(CtlPart{offset, &group, nullptr, false});
}

void CheckCtlText(CtlCheck& check, std::string_view text) {
  // Each mark is searched for once through the text: a block holds one when
  // the next from its start lies before its end. The fixed texts hold none
  // inside a block and the group's values are known before its blocks, so
  // nearly every block is passed over without a look at its lines.
  size_t percent = FindByte(text, '%', 0);
  size_t semicolon = FindByte(text, ';', 0);
  size_t next_mark = std::min(percent, semicolon);
  // Looking at the parts adds none, so the list stays where it is.
  const CtlPart* parts = check.Parts.data();
  size_t count = check.Parts.size();
  for (size_t i = 0; i < count; ++i) {
    const CtlPart& part = parts[i];
    size_t end = i + 1 < count ? parts[i + 1].Offset : text.size();
    if (part.Area != nullptr && !check.EveryBlock) {
      if (next_mark < part.Offset) {
        if (percent < part.Offset) {
          percent = FindByte(text, '%', part.Offset);
        }
        if (semicolon < part.Offset) {
          semicolon = FindByte(text, ';', part.Offset);
        }
        next_mark = std::min(percent, semicolon);
      }
      if (next_mark >= end && !part.LongValue) {
        continue;
      }
    }
    CheckPart(check, part, text.substr(part.Offset, end - part.Offset));
  }
  check.Parts.clear();
}

std::string CtlWarningText(const CtlWarning& warning) {
  const char* keyword = kKeywords[warning.Kind];
  if (warning.Area != nullptr) {
    std::string tag(AreaTag(*warning.Area));
    if (warning.Fault == FaultEnds) {
      return FormatText("Area %s: the BBS compiler ends its %s line at '%c'!",
                        tag.c_str(), keyword, warning.EndsAt);
    }
    if (warning.Fault == FaultOverflow) {
      return FormatText(
          "Area %s: the BBS compiler overflows on its full name over 119 "
          "characters!",
          tag.c_str());
    }
    if (warning.Kind == LineMsgArea) {
      return FormatText(
          "Area %s: the BBS compiler cuts its MsgArea line after 254 "
          "characters!",
          tag.c_str());
    }
    return FormatText(
        "Area %s: the BBS compiler cuts its %s line after 119 characters!",
        tag.c_str(), keyword);
  }
  const char* group = warning.Group->Name.c_str();
  switch (warning.Fault) {
  case FaultEnds:
    return FormatText("Group %s: the BBS compiler ends its %s line at '%c'!",
                      group, keyword, warning.EndsAt);
  case FaultDot: {
    std::string name(DivisionName(*warning.Group).value_or(""));
    return FormatText(
        "Group %s: the BBS compiler refuses the '.' in division name %s!",
        group, name.c_str());
  }
  case FaultOverflow:
    if (warning.Kind == LineDivision) {
      return FormatText(
          "Group %s: the BBS compiler overflows on a division name over 118 "
          "characters!",
          group);
    }
    return FormatText(
        "Group %s: the BBS compiler overflows on its division %s word over "
        "119 characters!",
        group, keyword);
  case FaultCut:
    break;
  }
  if (warning.Kind == LineDivision) {
    return FormatText(
        "Group %s: the BBS compiler cuts its MsgDivisionBegin line after 254 "
        "characters!",
        group);
  }
  return FormatText(
      "Group %s: the BBS compiler cuts its %s line after 119 characters!",
      group, keyword);
}

void ComposeCtlWarnings(const std::vector<CtlWarning>& warnings,
                        std::vector<ComposedMessage>& out) {
  for (const CtlWarning& warning : warnings) {
    out.push_back(ComposedMessage{FormLine, CtlWarningText(warning)});
  }
}
