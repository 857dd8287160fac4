// The line logic of a Husky fidoconfig file: comments, continuation,
// variables and conditions, without any file access; the area lines are
// taken apart in fido_area.
#ifndef VELKORN_INPUT_FIDO_LINE_H_
#define VELKORN_INPUT_FIDO_LINE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/fido_area.h"

// One open if block.
struct FidoBranch {
  bool ParentActive = true;  // the lines around the block are read
  bool Taken = false;        // one of its branches has been read
  bool Active = false;       // the lines of the current branch are read
  bool Else = false;         // the else branch has started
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
  // AreaGroup lines: each group name (lower case) once, in the order of
  // the first line that names it; its place in that order by name; exact
  // patterns by text (the earliest place that has one); wildcard patterns
  // by place.
  std::vector<std::string> AreaGroupNames;
  std::unordered_map<std::string, size_t> GroupPlaces;
  std::unordered_map<std::string, size_t> ExactPatterns;
  std::vector<std::vector<std::string>> WildPatterns;
  std::unordered_map<std::string, std::unique_ptr<FidoDefaults>>
      GroupDefaults;        // by AreaGroupDefaults name in lower case
  std::string Expanded;     // the current line after expansion
  std::string Description;  // the current area's -d with single blanks
  std::string Folded;       // the current area's tag in lower case
};

enum FidoLineKind { FidoOther, FidoInclude, FidoArea };

// One line taken apart. Texts view the line read, or the state's expanded
// copy of it.
struct FidoLine {
  FidoLineKind Kind = FidoOther;
  bool CommandLeftOut = false;  // a backquoted command was dropped
  std::string_view Include;     // the file of an include line
  FidoVerdict Verdict = FidoAccepted;
  std::string_view Tag;  // as written, without enclosing quotes
  std::string_view Path;
  std::string_view Group;
  std::optional<std::string_view> Description;
  bool Squish = true;  // off for a *.MSG area
};

inline bool IsFidoBlank(char c) {
  return c == ' ' || c == '\t';
}

// A word of a text and where the scan goes on after it.
struct FidoWord {
  std::string_view Text;  // empty at the end of the text
  size_t Start = 0;
  size_t End = 0;
};

// The word of |text| that starts at or after |at|, blanks skipped.
FidoWord NextFidoWord(std::string_view text, size_t at);

// |text| without its leading and trailing blanks.
std::string_view TrimFidoBlanks(std::string_view text);

char LowerFidoAscii(char c);
std::string LowerFidoText(std::string_view text);

// Whether |line| (without its line feed) goes on in the next line: it ends
// in a space and a backslash (a tab before the backslash does not count).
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

// Reads one line (continuations joined, line feed removed) into |state| and
// says what it is. A line skipped by a condition is nothing.
FidoLine ReadFidoLine(FidoState& state, std::string_view line);

// Whether the lines read now are inside a branch that is skipped.
bool FidoLinesSkipped(const FidoState& state);

// A state with the predefined variables: [OS] as |os|, [configdir] as
// |config_dir|, [module] as the tosser's name and the escapes [[], [`],
// ["], ['] and [#] as those characters.
void StartFidoState(FidoState& state, std::string_view os,
                    std::string_view config_dir);

#endif  // VELKORN_INPUT_FIDO_LINE_H_
