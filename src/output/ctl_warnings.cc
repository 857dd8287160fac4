// Where the BBS's CTL compiler would misread the CTL file: lines it cuts,
// and '%' and ';' it takes for the start of a comment.
#include "output/ctl_warnings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "run/report.h"

namespace {

// The keywords of the lines, by CtlLineKind.
constexpr const char* kKeywords[] = {
    "MsgArea", "ACS", "Desc",  "Path",
    "Origin",  "Tag", "Style", "MsgDivisionBegin"};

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

// Takes up |group|, whose division lines are |piece|.
void StartGroup(CtlCheck& check, const GroupDef& group,
                std::string_view piece) {
  check.Group = &group;
  check.EveryBlock = MayBeMisread(group.Acs) || MayBeMisread(group.Origin) ||
                     MayBeMisread(group.Style);
  check.GroupNoted = 0;
  while (!piece.empty()) {
    if (TakeLine(piece).size() > kLongestOuterLine) {
      check.Warnings.push_back(CtlWarning{&group, nullptr, LineDivision, 0});
      return;
    }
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
        CtlWarning{check.Group, group_wide ? nullptr : &area, *kind, ends_at});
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

void NoteGroupStart(CtlCheck& check, const GroupDef& group, size_t offset) {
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
    if (warning.EndsAt != 0) {
      return FormatText("Area %s: the BBS compiler ends its %s line at '%c'!",
                        tag.c_str(), keyword, warning.EndsAt);
    }
    return FormatText(
        "Area %s: the BBS compiler cuts its %s line after 119 characters!",
        tag.c_str(), keyword);
  }
  const char* group = warning.Group->Name.c_str();
  if (warning.Kind == LineDivision) {
    return FormatText(
        "Group %s: the BBS compiler cuts its MsgDivisionBegin line after 254 "
        "characters!",
        group);
  }
  if (warning.EndsAt != 0) {
    return FormatText("Group %s: the BBS compiler ends its %s line at '%c'!",
                      group, keyword, warning.EndsAt);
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
