// The reader of the program's own configuration file, VELKORN.CFG.
#ifndef VELKORN_INPUT_CONFIG_FILE_H_
#define VELKORN_INPUT_CONFIG_FILE_H_

#include <string_view>

// The keywords of VELKORN.CFG; the last three only inside a group block.
enum ConfigKeyword {
  KeyUnknown,
  KeySquishCfg,
  KeyFidoConfig,
  KeyEchoAreaFile,
  KeyIncludePassThrough,
  KeySortAreas,
  KeyReportChanges,
  KeyNoDots,
  KeyDefaultGroup,
  KeyGroupName,
  KeyGroupStyle,
  KeyGroupDivision,
  KeyGroupOrigin
};

// One line of VELKORN.CFG taken apart. All texts view the line.
struct ConfigLine {
  bool Ignored = true;       // comment, blank, indented or empty line
  std::string_view Text;     // the line without its final line feed
  std::string_view Keyword;  // first word, ended by any white space
  std::string_view Value;    // from the second word on, blanks kept
};

// Takes a line apart: a line whose first character is '%', ';', a blank, a
// line feed or a NUL (an empty text) is ignored.
ConfigLine ClassifyConfigLine(std::string_view line);

// The keyword |word| names, ignoring the case of ASCII letters.
ConfigKeyword FindConfigKeyword(std::string_view word);

// Reads VELKORN.CFG from the current directory into Settings: paths,
// switches, the group list and the default group; an empty FidoConfig value
// becomes the file FIDOCONFIG names. Warns about unknown keywords. Ends the
// run when the file cannot be opened (1), or (10) when SquishCFG and
// FidoConfig are both given or both missing, FidoConfig is empty without
// FIDOCONFIG, EchoAreaFile or every group is missing, a group block is
// incomplete, or DefaultGroup names no group block.
void ReadConfigFile();

#endif  // VELKORN_INPUT_CONFIG_FILE_H_
