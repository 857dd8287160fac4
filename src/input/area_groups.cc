// The report of an area line whose group has no group block.
#include "input/area_groups.h"

#include <string>

#include "run/report.h"

// Reports the group, the line number and the line itself in one message, which also names the file
// when the caller gives one.
void ReportNoGroupBlock(std::string_view group, int line_number,
                        std::optional<std::string_view> file,
                        std::string_view line) {
  // A string_view need not end in a NUL, which the %s arguments need; these copies add it and
  // outlive the call.
  std::string group_text(group);
  std::string line_text(line);
  if (file) {
    ReportMessage(FormLine, NoBeep,
                  "No group block for group %s in line %i of %s!\n%s\nLine is "
                  "beeing ignored!\n",
                  group_text.c_str(), line_number, std::string(*file).c_str(),
                  line_text.c_str());
  } else {
    ReportMessage(FormLine, NoBeep,
                  "No group block for group %s in line %i!\n%s\nLine is "
                  "beeing ignored!\n",
                  group_text.c_str(), line_number, line_text.c_str());
  }
}
