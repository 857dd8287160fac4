// Where the BBS's CTL compiler would misread the CTL file: lines it cuts,
// '%' and ';' it takes for the start of a comment, and names too long for
// its buffers.
#ifndef VELKORN_OUTPUT_CTL_WARNINGS_H_
#define VELKORN_OUTPUT_CTL_WARNINGS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/report.h"
#include "run/run_settings.h"

// The longest line the compiler reads whole inside a MsgArea block and
// outside the blocks, line end not counted; the rest of a longer line is
// read as a statement of its own.
constexpr size_t kLongestBlockLine = 119;
constexpr size_t kLongestOuterLine = 254;
// The longest names and words the compiler copies into its 120-byte
// buffers without overflowing them: a division name, which gets a '.'
// added, the ACS and display-file words of a division line, and an area's
// full name, the division name, a '.' and the MsgArea name.
constexpr size_t kLongestDivisionName = 118;
constexpr size_t kLongestDivisionWord = 119;
constexpr size_t kLongestFullName = 119;
// A value this long or shorter fits on any block line: after the 16
// characters of indent and keyword, and with the " *.MSG" that a Style line
// may add.
constexpr size_t kSafeValueLength = kLongestBlockLine - 16 - 6;

// The lines the warnings name, those of a block in their order, and the
// words of a division line.
enum CtlLineKind : unsigned char {
  LineMsgArea,
  LineAcs,
  LineDesc,
  LinePath,
  LineOrigin,
  LineTag,
  LineStyle,
  LineDivision,    // the division's opening line, outside the blocks
  LineDisplayFile  // the display-file word of that line
};

// What the compiler does wrong.
enum CtlFault : unsigned char {
  FaultCut,       // cuts the line
  FaultEnds,      // ends it at a '%' or ';'
  FaultDot,       // refuses the '.' in a division name
  FaultOverflow,  // overflows on a name: the division's (LineDivision), a
                  // division word (LineAcs, LineDisplayFile), or an area's
                  // full name (LineMsgArea)
};

// One line the compiler would misread. The records outlive the report.
struct CtlWarning {
  const GroupDef* Group = nullptr;
  const AreaDef* Area = nullptr;  // none: the line is the group's own
  CtlLineKind Kind = LineMsgArea;
  CtlFault Fault = FaultCut;
  char EndsAt = 0;  // with FaultEnds: the '%' or ';' that ends the line
};

// A part of the CTL text, noted by the writer where it starts.
struct CtlPart {
  size_t Offset = 0;                // in the text composed since the last check
  const GroupDef* Group = nullptr;  // a group starts: its division lines
  const AreaDef* Area = nullptr;    // or one area block of the group
  bool LongValue = false;           // the area has a value that may be cut
};

// The checks of a CTL text while it is composed. The text is checked in
// pieces, since the writer hands it to the file piece by piece.
struct CtlCheck {
  std::vector<CtlPart> Parts;  // noted since the last check
  // The group whose blocks are being checked.
  const GroupDef* Group = nullptr;
  bool EveryBlock = false;  // the group's own values need each block checked
  unsigned GroupNoted = 0;  // the group's line kinds warned of, a bit each
  // What the compiler puts before an area's MsgArea name to make its full
  // name: the division name and a '.'; for the group being checked, and
  // for the group whose blocks are being noted.
  size_t NamePrefix = 0;
  size_t NotedNamePrefix = 0;
  std::vector<CtlWarning> Warnings;  // in the order of the file
};

// Notes that the text from |offset| on belongs to |group|: the end of the
// division before it and its division header, if written, and then the
// group's area blocks.
void NoteGroupStart(CtlCheck& check, const GroupDef& group, size_t offset);

// The length of the prefix the compiler gives the full names of the areas
// of |group|: the division name and a '.' when its division line opens a
// division, else none.
size_t FullNamePrefix(const GroupDef& group);

// Notes that the block of |area| starts at |offset|, and whether a value of
// the area might make a line or its full name too long, while the record is
// at hand. Kept inline: a large run notes millions of blocks.
inline void NoteAreaBlock(CtlCheck& check, const AreaDef& area, size_t offset) {
  // The name has the tag's length, and a path may end in a line feed, which
  // only makes it look longer.
  bool long_value = area.TagSize > kSafeValueLength ||
                    area.PathSize > kSafeValueLength ||
                    area.DescriptionSize > kSafeValueLength ||
                    area.TagSize + check.NotedNamePrefix > kLongestFullName;
  check.Parts.push_back(CtlPart{offset, nullptr, &area, long_value});
}

// Checks the parts noted in |text|, the CTL text with bare line feeds
// composed since the last check, and forgets them. Appends to Warnings, per
// area block and line kind, a line longer than kLongestBlockLine, else one
// that holds a '%' or ';' (the first of them); the MsgArea line is read as
// the lines outside the blocks, and is followed by the check of the area's
// full name. ACS, Origin and Style lines come from the group and are warned
// of once per group, with no area; so are a division line longer than
// kLongestOuterLine and the faults of its words.
void CheckCtlText(CtlCheck& check, std::string_view text);

// The message that reports |warning|.
std::string CtlWarningText(const CtlWarning& warning);

// The messages of |warnings| in order, appended to |out|, to be reported
// later: console form "%s\n", logged, no beep.
void ComposeCtlWarnings(const std::vector<CtlWarning>& warnings,
                        std::vector<ComposedMessage>& out);

#endif  // VELKORN_OUTPUT_CTL_WARNINGS_H_
