// Where the BBS's CTL compiler would misread the CTL file: lines it cuts,
// and '%' and ';' it takes for the start of a comment.
#ifndef VELKORN_OUTPUT_CTL_WARNINGS_H_
#define VELKORN_OUTPUT_CTL_WARNINGS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_settings.h"

// The longest line the compiler reads whole inside a MsgArea block and
// outside the blocks, line end not counted; the rest of a longer line is
// read as a statement of its own.
constexpr size_t kLongestBlockLine = 119;
constexpr size_t kLongestOuterLine = 254;

// The lines the warnings name, those of a block in their order.
enum CtlLineKind : unsigned char {
  LineMsgArea,
  LineAcs,
  LineDesc,
  LinePath,
  LineOrigin,
  LineTag,
  LineStyle,
  LineDivision  // the division's opening line, outside the blocks
};

// One line the compiler would misread. The records outlive the run's report.
struct CtlWarning {
  const GroupDef* Group = nullptr;
  const AreaDef* Area = nullptr;  // none: the line is the group's own
  CtlLineKind Kind = LineMsgArea;
  char EndsAt = 0;  // the '%' or ';' that ends the line; 0: the line is cut
};

// What the checks of one group's area blocks carry from block to block.
struct GroupCheck {
  const GroupDef* Group = nullptr;
  bool EveryBlock = false;  // the group's own values need each block checked
  unsigned Noted = 0;       // the group-wide line kinds warned of, a bit each
};

// Starts the checks of |group|'s blocks.
GroupCheck StartGroupCheck(const GroupDef& group);

// Appends to |warnings| the lines of |block|, the text of one area block of
// |area| with bare line feeds, that the compiler misreads: per line kind,
// one that is longer than kLongestBlockLine, else one that holds a '%' or
// ';' (the first of them). ACS, Origin and Style lines come from the group
// and are warned of once per group, with no area. Blocks whose values cannot
// be misread are passed over without a look at their lines.
void CheckAreaBlock(GroupCheck& check, const AreaDef& area,
                    std::string_view block, std::vector<CtlWarning>& warnings);

// Appends a warning to |warnings| when a line of |header|, the division
// header of |group| with bare line feeds, is longer than kLongestOuterLine.
void CheckDivisionHeader(const GroupDef& group, std::string_view header,
                         std::vector<CtlWarning>& warnings);

// The message that reports |warning|.
std::string CtlWarningText(const CtlWarning& warning);

// Reports each of |warnings| in order: console form "%s\n", logged, no beep.
void ReportCtlWarnings(const std::vector<CtlWarning>& warnings);

#endif  // VELKORN_OUTPUT_CTL_WARNINGS_H_
