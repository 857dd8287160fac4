// The writer of the Maximus message-area control file (CTL).
#include "output/ctl_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "input/group_names.h"
#include "output/block_writer.h"
#include "output/change_report.h"
#include "output/ctl_warnings.h"
#include "output/old_ctl.h"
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
void AppendBlock(std::string& out, const BlockFrame& frame, const AreaDef& area,
                 const TextStore& texts) {
  const char* tag = TextAt(texts, area.Texts);
  std::string_view tag_text(tag, area.TagSize);
  out += frame.BeforeName;
  AppendAreaName(out, tag_text);
  out += frame.BeforeDesc;
  if ((area.Flags & kAreaHasDescription) != 0) {
    out.append(tag + area.TagSize + area.PathSize, area.DescriptionSize);
  } else {
    out += tag_text;
  }
  out += frame.BeforePath;
  out.append(tag + area.TagSize, area.PathSize);
  out += frame.BeforeTag;
  out += tag_text;
  out += (area.Flags & kAreaSquish) != 0 ? frame.AfterTag : frame.AfterMsgTag;
}

// The texts of the area a few blocks ahead are fetched while earlier areas
// are written: after a sort they are read far from memory order.
void PrefetchTexts(const AreaDef& area, const TextStore& texts) {
  const char* start = TextAt(texts, area.Texts);
  for (int offset = 0; offset < 128; offset += 64) {
    __builtin_prefetch(start + offset);
  }
}

// |format| is the message, with the path for its "%s".
[[noreturn]] void ReportFileError(const char* format, const std::string& path) {
  ReportMessage(FormBreakBefore, NoBeep, format, path.c_str());
  Finish(ExitCannotCreate);
}

}  // namespace

GroupAreas GroupAreasByIndex(const std::vector<AreaDef>& areas,
                             const std::vector<std::uint32_t>& order,
                             size_t group_count) {
  GroupAreas index;
  index.Start.assign(group_count + 1, 0);
  size_t n = areas.size();
  CheckAreaIndices(n);  // kept below as 32-bit indices
  bool ordered = !order.empty();
  // After a sort the records are read far from memory order: their groups
  // are then read once, the records fetched ahead, and kept for the second
  // pass. In list order the records are simply read twice.
  std::unique_ptr<std::uint32_t[]> groups;
  if (ordered) {
    groups = std::make_unique_for_overwrite<std::uint32_t[]>(n);
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t group;
    if (ordered) {
      if (i + 2 * kPrefetchAhead < n) {
        __builtin_prefetch(&areas[order[i + 2 * kPrefetchAhead]]);
      }
      group = areas[order[i]].Group;
      groups[i] = group;
    } else {
      group = areas[i].Group;
    }
    if (group < group_count) {
      ++index.Start[group + 1];
      ++kept;
    }
  }
  for (size_t g = 1; g <= group_count; ++g) {
    index.Start[g] += index.Start[g - 1];
  }
  std::vector<size_t> next(index.Start.begin(), index.Start.end() - 1);
  index.Areas.reserve(kept);
  PlatformAdviseLargeTable(index.Areas.data(), kept * sizeof(std::uint32_t));
  index.Areas.resize(kept);
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t group = ordered ? groups[i] : areas[i].Group;
    if (group < group_count) {
      index.Areas[next[group]++] =
          ordered ? order[i] : static_cast<std::uint32_t>(i);
    }
  }
  return index;
}

std::span<const std::uint32_t> AreasOfGroup(const GroupAreas& index,
                                            size_t group) {
  if (group >= index.Start.size() - 1) {
    return {};
  }
  return std::span<const std::uint32_t>(
      index.Areas.data() + index.Start[group],
      index.Start[group + 1] - index.Start[group]);
}

void AppendAreaName(std::string& out, std::string_view tag) {
  size_t from = out.size();
  out += tag;
  for (size_t i = from; i < out.size(); ++i) {
    if (out[i] == '.') {
      out[i] = '_';
    }
  }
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
                     const AreaDef& area, const TextStore& texts) {
  AppendBlock(out, MakeBlockFrame(group), area, texts);
}

void WriteCtlFile() {
  const std::string& path = *Settings.CtlPath;
  PrintConsole(FormatText("%s Writing Maximus CTL file %s\n",
                          kPlatformProgressMark, path.c_str()));
  PlatformWriter file;
  if (!PlatformCreateFile(path, file)) {
    if (file.LockUnusable) {
      // Named as the sysop finds it, beside the CTL file.
      std::string lock = std::string(TrimFileName(path)) + kPlatformLockSuffix;
      ReportMessage(FormBlankBefore, NoBeep, "Cannot use the lock file %s!",
                    lock.c_str());
      Finish(ExitCannotCreate);
    }
    ReportFileError("Error creating file %s\n", path);
  }
  // Read under the lock just taken, so that no other run changes it while
  // it is compared with the new text.
  OldCtl old;
  if (Settings.ReportChanges) {
    OpenOldCtl(old, file);
  }
  // The areas in the order of the file, for the new tags.
  std::vector<std::span<const std::uint32_t>> written;
  // Every group takes the areas of the first group of its letter (Squish)
  // or word (fidoconfig), which the readers have resolved.
  const std::vector<AreaDef>& list = Settings.AreaList;
  GroupAreas by_group =
      GroupAreasByIndex(list, Settings.AreaOrder, Settings.Groups.size());
  std::array<std::uint32_t, 256> letters;
  GroupNameIndex names;
  bool by_name = Settings.FidoConfigPath.has_value();
  if (by_name) {
    names = IndexGroupNames(Settings.Groups);
  } else {
    letters = IndexGroupLetters(Settings.Groups);
  }
  // The text is put together in blocks with bare line feeds, which a
  // second thread hands to the platform, which writes them in its own text
  // form, while the next is composed.
  BlockWriter writer;
  StartBlockWriter(writer, file, kOutputSize);
  CtlCheck check;  // what the BBS compiler would misread
  long long area_count = 0;
  long long division_count = 0;
  try {
    AppendCtlHeader(ComposedBlock(writer));
    bool division_written = false;
    for (GroupDef& group : Settings.Groups) {
      std::uint32_t first =
          by_name ? FindGroupName(names, group.Name)
                  : letters[static_cast<unsigned char>(group.Letter)];
      std::span<const std::uint32_t> areas = AreasOfGroup(by_group, first);
      if (areas.empty()) {
        continue;
      }
      if (old.State == OldOpened) {
        written.push_back(areas);
      }
      std::string* text = &ComposedBlock(writer);
      NoteGroupStart(check, group, text->size());
      if (!group.Opened) {
        if (division_written) {
          AppendDivisionEnd(*text);
        }
        AppendDivisionHeader(*text, group);
        ++division_count;
        division_written = true;
        group.Opened = true;
      }
      BlockFrame frame = MakeBlockFrame(group);
      for (size_t i = 0; i < areas.size(); ++i) {
        // The record two steps ahead of its texts: the texts' place is
        // in the record.
        if (i + 2 * kPrefetchAhead < areas.size()) {
          __builtin_prefetch(&list[areas[i + 2 * kPrefetchAhead]]);
        }
        if (i + kPrefetchAhead < areas.size()) {
          PrefetchTexts(list[areas[i + kPrefetchAhead]], Settings.Texts);
        }
        const AreaDef& area = list[areas[i]];
        NoteAreaBlock(check, area, text->size());
        AppendBlock(*text, frame, area, Settings.Texts);
        if (text->size() >= kOutputSize) {
          CheckCtlText(check, *text);
          CompareWithOldCtl(old, *text);
          HandOverBlock(writer);
          text = &ComposedBlock(writer);
        }
      }
      area_count += static_cast<long long>(areas.size());
    }
    if (division_written) {
      AppendDivisionEnd(ComposedBlock(writer));
    }
    CheckCtlText(check, ComposedBlock(writer));
    CompareWithOldCtl(old, ComposedBlock(writer));
    HandOverBlock(writer);
  } catch (...) {
    // Out of memory on the way: the thread ends before the run does.
    StopBlockWriter(writer);
    throw;
  }
  if (!StopBlockWriter(writer)) {
    throw std::bad_alloc();
  }
  // Everything said once the file is in place is composed before: from
  // then on nothing may fail and make the run's code other than 0.
  std::vector<ComposedMessage> report;
  ComposeCtlWarnings(check.Warnings, report);
  bool unchanged = FinishOldCtl(old);
  if (old.State == OldUnreadable || old.Failed) {
    report.push_back(ComposedMessage{
        FormLine,
        FormatText("Cannot read the old CTL file %s; no change report!",
                   path.c_str())});
  } else if (unchanged) {
    report.push_back(ComposedMessage{
        FormLine, FormatText("CTL file %s is unchanged", path.c_str())});
  } else if (old.State == OldOpened) {
    for (std::span<const std::uint32_t> areas : written) {
      for (std::uint32_t index : areas) {
        AddNewTag(old.Tags, AreaTag(list[index]));
      }
    }
    for (std::string& line : ChangeReportLines(old.Tags)) {
      report.push_back(ComposedMessage{FormLine, std::move(line)});
    }
  }
  report.push_back(ComposedMessage{
      FormBlankAfter,
      FormatText("Added %lli Areas in %lli different divisions.", area_count,
                 division_count)});
  PrepareComposed(report);
  // The same text again: the old file stays as it is, time stamp and all.
  file.KeepTarget = unchanged;
  if (!PlatformCloseWrite(file)) {
    // The old file is still in place, and what was written is gone.
    ReportFileError("Error writing file %s\n", path);
  }
  ReportComposed(report);
}
