// The writer of the Maximus message-area control file (CTL).
#include "output/ctl_writer.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "input/group_names.h"
#include "output/ctl_warnings.h"
#include "platform/platform.h"
#include "run/report.h"

namespace {

constexpr std::string_view kDashes =
    "% -------------------------------------------------------------------"
    "------\n";
// Large enough that writes are few, small enough to stay in the cache
// between filling and writing.
constexpr size_t kOutputSize = 1 << 18;
// How far ahead the loops touch the records they will read.
constexpr size_t kPrefetchAhead = 8;

// An absent value reads as printf shows a null text.
std::string_view ValueOrNull(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view("(null)");
}

// The fixed texts of a group's area blocks, with the group's values in
// them: made once per group, they leave four values to add per area.
struct BlockFrame {
  std::string BeforeName;
  std::string BeforeDesc;
  std::string BeforePath;
  std::string BeforeTag;
  std::string AfterTag;     // a Squish-format area
  std::string AfterMsgTag;  // a *.MSG area
};

// Group values hold no line feed: their lines lost it when read.
BlockFrame MakeBlockFrame(const GroupDef& group) {
  const std::string end = "\n";
  BlockFrame frame;
  frame.BeforeName = "MsgArea ";
  frame.BeforeDesc = end + "        ACS     ";
  frame.BeforeDesc += ValueOrNull(group.Acs);
  frame.BeforeDesc += end + "        Desc    ";
  frame.BeforePath = end + "        Path    ";
  frame.BeforeTag = end + "        Origin  ";
  frame.BeforeTag += ValueOrNull(group.Origin);
  frame.BeforeTag += end + "        Tag     ";
  std::string style = end + "        Style   ";
  style += ValueOrNull(group.Style);
  frame.AfterTag = style + end + "End MsgArea" + end + end;
  frame.AfterMsgTag = style + " *.MSG" + end + "End MsgArea" + end + end;
  return frame;
}

// One area block in the form of |frame|. A path may end in its line's line
// feed; it goes out as it is, like every other one.
void AppendBlock(std::string& out, const BlockFrame& frame,
                 const AreaDef& area) {
  out += frame.BeforeName;
  out += area.Name;
  out += frame.BeforeDesc;
  out += area.Description.value_or(area.Tag);
  out += frame.BeforePath;
  out += area.Path;
  out += frame.BeforeTag;
  out += area.Tag;
  out += area.Squish ? frame.AfterTag : frame.AfterMsgTag;
}

// After a sort the records are read far from memory order: each area's
// record and the texts after it are fetched while earlier areas are written.
void PrefetchArea(const AreaDef* area) {
  const char* start = reinterpret_cast<const char*>(area);
  for (int offset = 0; offset < 256; offset += 64) {
    __builtin_prefetch(start + offset);
  }
}

// |format| is the message, with the path for its "%s".
[[noreturn]] void ReportFileError(const char* format, const std::string& path) {
  ReportMessage(FormBreakBefore, NoBeep, format, path.c_str());
  Finish(ExitCannotCreate);
}

}  // namespace

LetterIndex GroupAreasByLetter(const std::vector<AreaDef*>& areas) {
  LetterIndex index;
  size_t n = areas.size();
  // The records are read once, in list order, which after a sort is far
  // from memory order; the letters are then at hand for the second pass.
  std::unique_ptr<unsigned char[]> letters =
      std::make_unique_for_overwrite<unsigned char[]>(n);
  for (size_t i = 0; i < n; ++i) {
    if (i + kPrefetchAhead < n) {
      __builtin_prefetch(&areas[i + kPrefetchAhead]->Group);
    }
    letters[i] = static_cast<unsigned char>(areas[i]->Group);
    ++index.Start[letters[i] + 1];
  }
  for (size_t c = 1; c < index.Start.size(); ++c) {
    index.Start[c] += index.Start[c - 1];
  }
  std::array<size_t, 256> next;
  std::copy(index.Start.begin(), index.Start.end() - 1, next.begin());
  index.Areas.reserve(n);
  PlatformAdviseLargeTable(index.Areas.data(), n * sizeof(const AreaDef*));
  index.Areas.resize(n);
  for (size_t i = 0; i < n; ++i) {
    index.Areas[next[letters[i]]++] = areas[i];
  }
  return index;
}

std::span<const AreaDef* const> AreasOfLetter(const LetterIndex& index,
                                              char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  return std::span<const AreaDef* const>(index.Areas.data() + index.Start[c],
                                         index.Start[c + 1] - index.Start[c]);
}

GroupIndexAreas GroupAreasByIndex(const std::vector<AreaDef*>& areas,
                                  size_t group_count) {
  GroupIndexAreas index;
  index.Start.assign(group_count + 1, 0);
  size_t kept = 0;
  for (const AreaDef* area : areas) {
    if (area->GroupIndex < group_count) {
      ++index.Start[area->GroupIndex + 1];
      ++kept;
    }
  }
  for (size_t g = 1; g <= group_count; ++g) {
    index.Start[g] += index.Start[g - 1];
  }
  std::vector<size_t> next(index.Start.begin(), index.Start.end() - 1);
  index.Areas.reserve(kept);
  PlatformAdviseLargeTable(index.Areas.data(), kept * sizeof(const AreaDef*));
  index.Areas.resize(kept);
  for (const AreaDef* area : areas) {
    if (area->GroupIndex < group_count) {
      index.Areas[next[area->GroupIndex]++] = area;
    }
  }
  return index;
}

std::span<const AreaDef* const> AreasOfIndex(const GroupIndexAreas& index,
                                             size_t group) {
  return std::span<const AreaDef* const>(
      index.Areas.data() + index.Start[group],
      index.Start[group + 1] - index.Start[group]);
}

void AppendCtlHeader(std::string& out) {
  out += "% File created by VELKORN ";
  out += kVersionText;
  out += " -- ";
  out += kNoticeText;
  out += "\n\n\n";
}

void AppendDivisionHeader(std::string& out, const GroupDef& group) {
  out += kDashes;
  out += ValueOrNull(group.Division);
  out += "\n\n";
}

void AppendDivisionEnd(std::string& out) {
  out += "MsgDivisionEnd\n";
  out += kDashes;
  out += '\n';
}

void AppendAreaBlock(std::string& out, const GroupDef& group,
                     const AreaDef& area) {
  AppendBlock(out, MakeBlockFrame(group), area);
}

void WriteCtlFile() {
  const std::string& path = *Settings.CtlPath;
  PrintConsole(FormatText("%s Writing Maximus CTL file %s\n",
                          kPlatformProgressMark, path.c_str()));
  PlatformWriter file;
  if (!PlatformCreateFile(path, file)) {
    ReportFileError("Error creating file %s\n", path);
  }
  // The text is put together in large pieces with bare line feeds; the
  // platform writes them in its own text form.
  std::string text;
  text.reserve(kOutputSize + kOutputSize / 4);
  AppendCtlHeader(text);
  // A Squish file's areas go by group letter, a fidoconfig file's by the
  // group their name resolved to; a group shares its areas with the first
  // group of its name.
  bool by_name = Settings.FidoConfigPath.has_value();
  LetterIndex index;
  GroupIndexAreas by_index;
  GroupNameIndex names;
  if (by_name) {
    by_index = GroupAreasByIndex(Settings.AreaList, Settings.Groups.size());
    names = IndexGroupNames(Settings.Groups);
  } else {
    index = GroupAreasByLetter(Settings.AreaList);
  }
  CtlCheck check;  // what the BBS compiler would misread
  int area_count = 0;
  int division_count = 0;
  bool division_written = false;
  for (GroupDef& group : Settings.Groups) {
    std::span<const AreaDef* const> areas =
        by_name ? AreasOfIndex(by_index, FindGroupName(names, group.Name))
                : AreasOfLetter(index, group.Letter);
    if (areas.empty()) {
      continue;
    }
    NoteGroupStart(check, group, text.size());
    if (!group.Opened) {
      if (division_written) {
        AppendDivisionEnd(text);
      }
      AppendDivisionHeader(text, group);
      ++division_count;
      division_written = true;
      group.Opened = true;
    }
    BlockFrame frame = MakeBlockFrame(group);
    for (size_t i = 0; i < areas.size(); ++i) {
      if (i + kPrefetchAhead < areas.size()) {
        PrefetchArea(areas[i + kPrefetchAhead]);
      }
      NoteAreaBlock(check, *areas[i], text.size());
      AppendBlock(text, frame, *areas[i]);
      if (text.size() >= kOutputSize) {
        CheckCtlText(check, text);
        PlatformWrite(file, text);
        text.clear();
      }
    }
    area_count += static_cast<int>(areas.size());
  }
  if (division_written) {
    AppendDivisionEnd(text);
  }
  CheckCtlText(check, text);
  PlatformWrite(file, text);
  if (!PlatformCloseWrite(file)) {
    // The old file is still in place, and what was written is gone.
    ReportFileError("Error writing file %s\n", path);
  }
  ReportCtlWarnings(check.Warnings);  // only now that the file is in place
  ReportMessage(FormBlankAfter, NoBeep,
                "Added %i Areas in %i different divisions.", area_count,
                division_count);
}
