// The writer of the Maximus message-area control file (CTL).
#include "output/ctl_writer.h"

#include <string_view>

#include "platform/platform.h"
#include "run/report.h"

namespace {

constexpr std::string_view kDashes =
    "% -------------------------------------------------------------------"
    "------\n";
constexpr size_t kFlushSize = 1 << 18;

// An absent value reads as printf shows a null text.
std::string_view ValueOrNull(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view("(null)");
}

void AppendLine(std::string& out, std::string_view keyword,
                std::string_view value) {
  out += keyword;
  out += value;
  out += '\n';
}

void ReportCreateError(const std::string& path) {
  ReportMessage(FormBreakBefore, NoBeep, "Error creating file %s\n",
                path.c_str());
  Finish(ExitCannotCreate);
}

}  // namespace

LetterIndex GroupAreasByLetter(const std::vector<AreaDef*>& areas) {
  LetterIndex index;
  for (const AreaDef* area : areas) {
    ++index.Start[static_cast<unsigned char>(area->Group) + 1];
  }
  for (size_t c = 1; c < index.Start.size(); ++c) {
    index.Start[c] += index.Start[c - 1];
  }
  std::array<size_t, 256> next;
  std::copy(index.Start.begin(), index.Start.end() - 1, next.begin());
  index.Areas.resize(areas.size());
  for (const AreaDef* area : areas) {
    index.Areas[next[static_cast<unsigned char>(area->Group)]++] = area;
  }
  return index;
}

std::span<const AreaDef* const> AreasOfLetter(const LetterIndex& index,
                                              char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  return std::span<const AreaDef* const>(index.Areas.data() + index.Start[c],
                                         index.Start[c + 1] - index.Start[c]);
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
  AppendLine(out, "MsgArea ", area.Name);
  AppendLine(out, "        ACS     ", ValueOrNull(group.Acs));
  AppendLine(out, "        Desc    ", area.Description.value_or(area.Tag));
  AppendLine(out, "        Path    ", area.Path);
  AppendLine(out, "        Origin  ", ValueOrNull(group.Origin));
  AppendLine(out, "        Tag     ", area.Tag);
  out += "        Style   ";
  out += ValueOrNull(group.Style);
  out += area.Squish ? "\n" : " *.MSG\n";
  out += "End MsgArea\n\n";
}

void WriteCtlFile() {
  const std::string& path = *Settings.CtlPath;
  PrintConsole(FormatText("\xfe Writing Maximus CTL file %s\n", path.c_str()));
  PlatformWriter file;
  if (!PlatformCreateFile(path, file)) {
    ReportCreateError(path);
  }
  std::string text;
  AppendCtlHeader(text);
  LetterIndex index = GroupAreasByLetter(Settings.AreaList);
  int area_count = 0;
  int division_count = 0;
  bool division_written = false;
  for (GroupDef& group : Settings.Groups) {
    for (const AreaDef* area : AreasOfLetter(index, group.Letter)) {
      if (!group.Opened) {
        if (division_written) {
          AppendDivisionEnd(text);
        }
        AppendDivisionHeader(text, group);
        ++division_count;
        division_written = true;
        group.Opened = true;
      }
      ++area_count;
      AppendAreaBlock(text, group, *area);
      if (text.size() >= kFlushSize) {
        PlatformWrite(file, text);
        text.clear();
      }
    }
  }
  if (division_written) {
    AppendDivisionEnd(text);
  }
  PlatformWrite(file, text);
  if (!PlatformCloseWrite(file)) {
    ReportCreateError(path);  // the old file is still in place
  }
  ReportMessage(FormBlankAfter, NoBeep,
                "Added %i Areas in %i different divisions.", area_count,
                division_count);
}
