// Reads fidoconfig text line by line, continuations joined, and holds the
// line logic to plain rules: comments leave no blank at either end, texts
// view what they came from, descriptions have single blanks, conditions
// stay nested as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/fido_line.h"
#include "input/wildcard.h"

namespace {

bool HasRunOfBlanks(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t' ||
        (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ')) {
      return true;
    }
  }
  return false;
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
      return true;
    }
  }
  return false;
}

void CheckComment(std::string_view line, char comment_char) {
  std::string_view text = StripFidoComment(line, comment_char);
  Check(Within(text, line));
  if (!text.empty()) {
    Check(!IsFidoBlank(text.front()) && !IsFidoBlank(text.back()));
    Check(text.front() != comment_char);
  }
}

void CheckWords(std::string_view text) {
  // A text without openers expands to itself; a wildcard-free text matches
  // itself and "*" matches anything.
  FidoState plain;
  std::string out;
  bool command = ExpandFidoLine(text, plain, out);
  if (text.find_first_of("[`") == std::string_view::npos) {
    Check(!command && out == text);
  }
  Check(out.size() <= text.size());  // nothing is set: only removals
  Check(MatchWildcard("*", text));
  if (!HasWildcard(text)) {
    Check(MatchWildcard(text, text));
  }
  FidoAreaOptions options;
  std::string room;
  ParseFidoOptions(text, options, room);
  if (options.Description) {
    Check(Within(*options.Description, text) ||
          Within(*options.Description, room));
    Check(!HasRunOfBlanks(*options.Description));
  }
  if (options.Group) {
    Check(Within(*options.Group, text) && !options.Group->empty());
  }
  (void)FidoConditionHolds(text);
}

void CheckLine(FidoState& state, std::string_view line, size_t& opened) {
  CheckComment(line, state.CommentChar);
  CheckWords(line);
  size_t depth = state.Branches.size();
  FidoLine result = ReadFidoLine(state, line);
  // A line opens at most one block and closes at most one.
  Check(state.Branches.size() <= depth + 1);
  Check(state.Branches.size() + 1 >= depth);
  if (state.Branches.size() > depth) {
    ++opened;
  }
  Check(state.Branches.size() <= opened);
  if (result.Kind == FidoArea) {
    Check(Within(result.Tag, line) || Within(result.Tag, state.Expanded));
    Check(Within(result.Path, line) || Within(result.Path, state.Expanded));
    if (result.Verdict == FidoAccepted) {
      // Nothing that would break a line of the CTL gets through.
      Check(!result.Group.empty() && !result.Path.empty());
      Check(!HasControl(result.Tag) && !HasControl(result.Path));
      Check(!result.Description || !HasControl(*result.Description));
    }
    if (result.Description) {
      Check(!HasRunOfBlanks(*result.Description));
    }
  }
  if (result.Kind == FidoInclude) {
    Check(Within(result.Include, line) ||
          Within(result.Include, state.Expanded));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FidoState state;
  StartFidoState(state, "UNIX", "/etc/fido/");
  state.Environment["HOME"] = "/home/sysop";
  size_t opened = 0;
  std::string joined;
  for (std::string_view raw : SplitLines(input)) {
    std::string_view text = raw;
    if (!text.empty() && text.back() == '\n') {
      text.remove_suffix(1);
    }
    joined += text;
    if (ContinuesFidoLine(joined)) {
      joined.pop_back();  // the backslash goes, the blank stays
      continue;
    }
    ExactBytes line = ExactCopy(joined);
    CheckLine(state, View(line), opened);
    joined.clear();
  }
  if (!joined.empty()) {
    joined += '\\';  // on the last line it joins nothing
    ExactBytes line = ExactCopy(joined);
    CheckLine(state, View(line), opened);
  }
  return 0;
}
