// The line logic of a Husky fidoconfig file: comments, continuation,
// variables, conditions and the area lines, without any file access.
#ifndef VELKORN_INPUT_FIDO_LINE_H_
#define VELKORN_INPUT_FIDO_LINE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum FidoBase { FidoBaseSquish, FidoBaseMsg, FidoBaseJam };

// The options of an area line or a defaults line that matter here. The
// texts view the line they came from (or a FidoDefaults that keeps them).
struct FidoAreaOptions {
  std::optional<std::string_view> Group;        // -g
  std::optional<FidoBase> Base;                 // -b
  bool PassThrough = false;                     // -pass
  std::optional<std::string_view> Description;  // -d
};

// A defaults line, kept with the texts its options view.
struct FidoDefaults {
  std::string Text;         // the options as written
  std::string Description;  // a -d whose blanks had to be made single
  FidoAreaOptions Options;
};

// One open if block.
struct FidoBranch {
  bool ParentActive = true;  // the lines around the block are read
  bool Taken = false;        // one of its branches has been read
  bool Active = false;       // the lines of the current branch are read
  bool Else = false;         // the else branch has started
};

// An AreaGroup pattern with the position of its line among those lines.
struct FidoPattern {
  std::string Pattern;  // as written
  size_t Line = 0;
};

// Everything a fidoconfig file sets for the lines after it.
struct FidoState {
  // set variables by lower-cased name, predefined ones included
  std::unordered_map<std::string, std::string> Variables;
  // the environment by name (by lower-cased name where the system ignores
  // the case of names)
  std::unordered_map<std::string, std::string> Environment;
  bool EnvironmentIgnoresCase = false;
  char CommentChar = '#';
  std::vector<FidoBranch> Branches;            // innermost last
  std::unique_ptr<FidoDefaults> EchoDefaults;  // none when cleared
  bool EchoDefaultsSeen = false;  // makes *.MSG the base without -b
  // AreaGroup lines: group names in line order, exact patterns by text
  // (the first line that has one), wildcard patterns in line order.
  std::vector<std::string> AreaGroupNames;
  std::unordered_map<std::string, size_t> ExactPatterns;
  std::vector<FidoPattern> WildPatterns;
  std::unordered_map<std::string, std::unique_ptr<FidoDefaults>>
      GroupDefaults;        // by AreaGroupDefaults name
  std::string Expanded;     // the current line after expansion
  std::string Description;  // the current area's -d with single blanks
  std::string Folded;       // the current area's tag in lower case
};

enum FidoLineKind { FidoOther, FidoInclude, FidoArea };

// What an area line comes to, in the order the checks run.
enum FidoVerdict {
  FidoPassThrough,  // no message base: never written
  FidoJamArea,      // a base the BBS cannot read
  FidoNoGroup,      // no -g, from the line or its defaults
  FidoAccepted
};

// One line taken apart. Texts view the line read, or the state's expanded
// copy of it.
struct FidoLine {
  FidoLineKind Kind = FidoOther;
  bool CommandLeftOut = false;  // a backquoted command was dropped
  std::string_view Include;     // the file of an include line
  FidoVerdict Verdict = FidoAccepted;
  std::string_view Tag;  // as written
  std::string_view Path;
  std::string_view Group;
  std::optional<std::string_view> Description;
  bool Squish = true;  // off for a *.MSG area
};

inline bool IsFidoBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether |line| (without its line feed) goes on in the next line: it ends
// in a blank and a backslash.
bool ContinuesFidoLine(std::string_view line);

// |line| without its comment and its leading and trailing blanks. A comment
// starts at |comment_char| as the first non-blank character, or after a
// blank when a blank or the end follows.
std::string_view StripFidoComment(std::string_view line, char comment_char);

// Replaces each [NAME] of |text| by its variable, else its environment
// variable, else nothing, and leaves out backquoted commands. Returns
// whether a command was left out. |out| holds the result.
bool ExpandFidoLine(std::string_view text, const FidoState& state,
                    std::string& out);

// The value of variable |name|, or of the environment variable, or none.
const std::string* FindFidoVariable(const FidoState& state,
                                    std::string_view name);

// The truth of an if expression: A==B, A!=B, A=~B or A!~B, "not" before it
// negating; false without an operator.
bool FidoConditionHolds(std::string_view expression);

// Applies the area options in |text| (from an area line's fourth word on,
// or a defaults value) over |options|. A -d whose blanks must be made single
// is put together in |room|, which must outlive the options.
void ParseFidoOptions(std::string_view text, FidoAreaOptions& options,
                      std::string& room);

// Reads one line (continuations joined, line feed removed) into |state| and
// says what it is. A line skipped by a condition is nothing.
FidoLine ReadFidoLine(FidoState& state, std::string_view line);

// Whether the lines read now are inside a branch that is skipped.
bool FidoLinesSkipped(const FidoState& state);

// A state with the predefined variables: [OS] as |os| and [configdir] as
// |config_dir|.
void StartFidoState(FidoState& state, std::string_view os,
                    std::string_view config_dir);

#endif  // VELKORN_INPUT_FIDO_LINE_H_
