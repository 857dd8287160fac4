// The line logic of a Husky fidoconfig file.
#include "input/fido_line.h"

#include <cstdint>
#include <cstring>

#include "input/wildcard.h"
#include "input/words.h"

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = kOnes << 7;

// Whether any of eight bytes is |c|: the zero-byte test on the bytes XORed
// with |c|, exact as a yes or no on any system's byte order.
bool HasByte(uint64_t bytes, char c) {
  uint64_t x = bytes ^ (kOnes * static_cast<unsigned char>(c));
  return ((x - kOnes) & ~x & kHighBits) != 0;
}

enum FidoKeyword {
  FidoKeyOther,
  FidoKeyEchoArea,
  FidoKeyLocalArea,
  FidoKeyEchoAreaDefaults,
  FidoKeyAreaGroup,
  FidoKeyAreaGroupDefaults,
  FidoKeySet,
  FidoKeyInclude,
  FidoKeyCommentChar,
  FidoKeyIf,
  FidoKeyIfdef,
  FidoKeyIfndef,
  FidoKeyElseif,
  FidoKeyElse,
  FidoKeyEndif
};

struct FidoKeywordName {
  const char* Name;
  FidoKeyword Key;
};

// Area lines first: a large file is mostly those.
constexpr FidoKeywordName kFidoKeywords[] = {
    {"EchoArea", FidoKeyEchoArea},
    {"LocalArea", FidoKeyLocalArea},
    {"EchoAreaDefaults", FidoKeyEchoAreaDefaults},
    {"AreaGroup", FidoKeyAreaGroup},
    {"AreaGroupDefaults", FidoKeyAreaGroupDefaults},
    {"set", FidoKeySet},
    {"include", FidoKeyInclude},
    {"CommentChar", FidoKeyCommentChar},
    {"if", FidoKeyIf},
    {"ifdef", FidoKeyIfdef},
    {"ifndef", FidoKeyIfndef},
    {"elseif", FidoKeyElseif},
    {"elif", FidoKeyElseif},
    {"else", FidoKeyElse},
    {"endif", FidoKeyEndif},
};

constexpr const char* kCommentChars = "!#$%;";

FidoKeyword FindFidoKeyword(std::string_view word) {
  // The keyword of nearly every line of a large file, checked in one step:
  // each byte ORed with 0x20 matches a lower-case letter only if it was
  // that letter in either case.
  if (word.size() == 8) {
    uint64_t bytes;
    uint64_t expected;
    std::memcpy(&bytes, word.data(), sizeof bytes);
    std::memcpy(&expected, "echoarea", sizeof expected);
    if ((bytes | kOnes * 0x20) == expected) {
      return FidoKeyEchoArea;
    }
  }
  for (const FidoKeywordName& keyword : kFidoKeywords) {
    if (EqualIgnoringCase(word, keyword.Name)) {
      return keyword.Key;
    }
  }
  return FidoKeyOther;
}

// Where the first |a|, |b| or |c| of |text| is, or its size. Eight bytes at
// a time: most lines hold none of them, and one pass answers for all three.
size_t FindFirstOfThree(std::string_view text, char a, char b, char c) {
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, text.data() + at, sizeof bytes);
    if (HasByte(bytes, a) || HasByte(bytes, b) || HasByte(bytes, c)) {
      break;
    }
  }
  for (; at < text.size(); ++at) {
    if (text[at] == a || text[at] == b || text[at] == c) {
      return at;
    }
  }
  return text.size();
}

// Whether |text| holds anything that ExpandFidoLine would change.
bool NeedsExpansion(std::string_view text) {
  return std::memchr(text.data(), '[', text.size()) ||
         std::memchr(text.data(), '`', text.size());
}

bool IsBranchKeyword(FidoKeyword key) {
  return key == FidoKeyIf || key == FidoKeyIfdef || key == FidoKeyIfndef ||
         key == FidoKeyElseif || key == FidoKeyElse || key == FidoKeyEndif;
}

bool IsVariableSet(const FidoState& state, std::string_view name) {
  return FindFidoVariable(state, name) != nullptr;
}

// The if expression of |text| (an if or elseif line), expanded.
bool BranchCondition(FidoState& state, FidoKeyword key, std::string_view text,
                     FidoLine& result) {
  result.CommandLeftOut = ExpandFidoLine(text, state, state.Expanded);
  std::string_view value = TrimFidoBlanks(RestFrom(state.Expanded, 2));
  if (key == FidoKeyIfdef) {
    return IsVariableSet(state, NextFidoWord(value, 0).Text);
  }
  if (key == FidoKeyIfndef) {
    return !IsVariableSet(state, NextFidoWord(value, 0).Text);
  }
  return FidoConditionHolds(value);
}

void ApplyBranch(FidoState& state, FidoKeyword key, std::string_view text,
                 FidoLine& result) {
  std::vector<FidoBranch>& branches = state.Branches;
  if (key == FidoKeyIf || key == FidoKeyIfdef || key == FidoKeyIfndef) {
    FidoBranch branch;
    branch.ParentActive = !FidoLinesSkipped(state);
    if (branch.ParentActive) {
      branch.Active = branch.Taken = BranchCondition(state, key, text, result);
    }
    branches.push_back(branch);
    return;
  }
  if (branches.empty()) {
    return;  // without its if
  }
  FidoBranch& branch = branches.back();
  if (key == FidoKeyEndif) {
    branches.pop_back();
  } else if (key == FidoKeyElse) {
    branch.Else = true;
    branch.Active = branch.ParentActive && !branch.Taken;
    branch.Taken = true;
  } else if (branch.Else || !branch.ParentActive || branch.Taken) {
    branch.Active = false;
  } else {
    branch.Active = branch.Taken = BranchCondition(state, key, text, result);
  }
}

void ApplySet(FidoState& state, std::string_view value) {
  size_t equals = value.find('=');
  if (equals == std::string_view::npos) {
    return;
  }
  std::string name = LowerFidoText(TrimFidoBlanks(value.substr(0, equals)));
  std::string_view text = TrimFidoBlanks(value.substr(equals + 1));
  if (!text.empty() && text.front() == '"') {
    // The value ends at the first quote not after a backslash, which stays;
    // what follows it is dropped, and an unclosed one runs to the end.
    size_t close = 1;
    while (close < text.size() &&
           (text[close] != '"' || text[close - 1] == '\\')) {
      ++close;
    }
    text = text.substr(1, close - 1);
  }
  if (name.empty()) {
    return;
  }
  if (text.empty()) {
    state.Variables.erase(name);
  } else {
    state.Variables[name] = std::string(text);
  }
}

// The end of the blanks that start at |at|. The columns of an aligned file
// are long runs of spaces: eight at a time.
size_t SkipBlanks(std::string_view text, size_t at) {
  static constexpr char kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (at + 8 <= text.size() &&
         std::memcmp(text.data() + at, kSpaces, 8) == 0) {
    at += 8;
  }
  while (at < text.size() && IsFidoBlank(text[at])) {
    ++at;
  }
  return at;
}

}  // namespace

char LowerFidoAscii(char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

std::string LowerFidoText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = LowerFidoAscii(c);
  }
  return lower;
}

std::string_view TrimFidoBlanks(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsFidoBlank(text[start])) {
    ++start;
  }
  size_t end = text.size();
  while (end > start && IsFidoBlank(text[end - 1])) {
    --end;
  }
  return text.substr(start, end - start);
}

FidoWord NextFidoWord(std::string_view text, size_t at) {
  at = SkipBlanks(text, at);
  FidoWord word;
  word.Start = at;
  // Tags and paths are long words: eight bytes at a time up to a blank.
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, text.data() + at, sizeof bytes);
    if (HasByte(bytes, ' ') || HasByte(bytes, '\t')) {
      break;
    }
  }
  while (at < text.size() && !IsFidoBlank(text[at])) {
    ++at;
  }
  word.End = at;
  word.Text = text.substr(word.Start, at - word.Start);
  return word;
}

bool ContinuesFidoLine(std::string_view line) {
  size_t n = line.size();
  return n >= 2 && line[n - 1] == '\\' && line[n - 2] == ' ';
}

std::string_view StripFidoComment(std::string_view line, char comment_char) {
  size_t start = 0;
  while (start < line.size() && IsFidoBlank(line[start])) {
    ++start;
  }
  size_t end = line.size();
  if (start < end && line[start] == comment_char) {
    return std::string_view();
  }
  for (size_t at = start + 1; at < end;) {
    const void* found =
        std::memchr(line.data() + at, comment_char, line.size() - at);
    if (!found) {
      break;
    }
    at = static_cast<size_t>(static_cast<const char*>(found) - line.data());
    if (IsFidoBlank(line[at - 1]) &&
        (at + 1 == line.size() || IsFidoBlank(line[at + 1]))) {
      end = at;
      break;
    }
    ++at;
  }
  while (end > start && IsFidoBlank(line[end - 1])) {
    --end;
  }
  return line.substr(start, end - start);
}

const std::string* FindFidoVariable(const FidoState& state,
                                    std::string_view name) {
  std::string lower = LowerFidoText(name);
  auto variable = state.Variables.find(lower);
  if (variable != state.Variables.end()) {
    return &variable->second;
  }
  auto outside = state.Environment.find(
      state.EnvironmentIgnoresCase ? lower : std::string(name));
  return outside != state.Environment.end() ? &outside->second : nullptr;
}

bool ExpandFidoLine(std::string_view text, const FidoState& state,
                    std::string& out) {
  out.clear();
  bool command = false;
  // Once a search for a closing character fails, none follows: later
  // openers stay as text without another search.
  bool closes_bracket = true;
  bool closes_quote = true;
  size_t at = 0;
  size_t open = 0;
  while (at < text.size()) {
    while (open < text.size() && text[open] != '[' && text[open] != '`') {
      ++open;
    }
    if (open == text.size()) {
      break;
    }
    out.append(text, at, open - at);
    char opener = text[open];
    bool may_close = opener == '[' ? closes_bracket : closes_quote;
    size_t close = may_close ? text.find(opener == '[' ? ']' : '`', open + 1)
                             : std::string_view::npos;
    if (close == std::string_view::npos) {
      (opener == '[' ? closes_bracket : closes_quote) = false;
      out += opener;
      at = ++open;
      continue;
    }
    if (opener == '`') {
      command = true;  // never run: the text and its quotes are left out
    } else if (const std::string* value = FindFidoVariable(
                   state, text.substr(open + 1, close - open - 1))) {
      out += *value;
    }
    at = open = close + 1;
  }
  if (at < text.size()) {
    out.append(text, at, std::string_view::npos);
  }
  return command;
}

bool FidoConditionHolds(std::string_view expression) {
  std::string_view text = TrimFidoBlanks(expression);
  bool negate = false;
  FidoWord first = NextFidoWord(text, 0);
  if (EqualIgnoringCase(first.Text, "not") && first.End < text.size()) {
    negate = true;
    text = TrimFidoBlanks(text.substr(first.End));
  }
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    char a = text[at];
    char b = text[at + 1];
    bool equal = a == '=' && b == '=';
    bool unequal = a == '!' && b == '=';
    bool matches = a == '=' && b == '~';
    bool differs = a == '!' && b == '~';
    if (!equal && !unequal && !matches && !differs) {
      continue;
    }
    std::string_view left = TrimFidoBlanks(text.substr(0, at));
    std::string_view right = TrimFidoBlanks(text.substr(at + 2));
    bool holds = equal || unequal ? EqualIgnoringCase(left, right)
                                  : MatchWildcard(right, left);
    if (unequal || differs) {
      holds = !holds;
    }
    return holds != negate;
  }
  return false;
}

bool FidoLinesSkipped(const FidoState& state) {
  return !state.Branches.empty() && !state.Branches.back().Active;
}

FidoLine ReadFidoLine(FidoState& state, std::string_view line) {
  FidoLine result;
  // Most lines hold no comment, variable or command: one scan tells.
  bool plain =
      FindFirstOfThree(line, state.CommentChar, '[', '`') == line.size();
  std::string_view text =
      plain ? TrimFidoBlanks(line) : StripFidoComment(line, state.CommentChar);
  if (text.empty()) {
    return result;
  }
  FidoWord keyword = NextFidoWord(text, 0);
  FidoKeyword key = FindFidoKeyword(keyword.Text);
  if (IsBranchKeyword(key)) {
    ApplyBranch(state, key, text, result);
    return result;
  }
  if (FidoLinesSkipped(state)) {
    return result;
  }
  // Most lines have nothing to expand and are read where they are.
  std::string_view expanded = text;
  if (!plain && NeedsExpansion(text)) {
    result.CommandLeftOut = ExpandFidoLine(text, state, state.Expanded);
    expanded = TrimFidoBlanks(state.Expanded);
    keyword = NextFidoWord(expanded, 0);
    key = FindFidoKeyword(keyword.Text);
  }
  std::string_view value = TrimFidoBlanks(expanded.substr(keyword.End));
  switch (key) {
  case FidoKeyEchoArea:
  case FidoKeyLocalArea:
    ApplyFidoAreaLine(state, key == FidoKeyEchoArea, value, result);
    break;
  case FidoKeyEchoAreaDefaults:
    ApplyEchoAreaDefaults(state, value);
    break;
  case FidoKeyAreaGroup:
    ApplyAreaGroup(state, value);
    break;
  case FidoKeyAreaGroupDefaults:
    ApplyAreaGroupDefaults(state, value);
    break;
  case FidoKeySet:
    ApplySet(state, value);
    break;
  case FidoKeyInclude:
    result.Kind = FidoInclude;
    result.Include = value;
    break;
  case FidoKeyCommentChar:
    if (value.size() == 1 && std::strchr(kCommentChars, value.front())) {
      // Each comment character has a variable that stands for it as text.
      state.Variables.erase(std::string(1, state.CommentChar));
      state.CommentChar = value.front();
      std::string name(1, state.CommentChar);
      state.Variables[name] = name;
    }
    break;
  default:
    break;  // one of the many keywords of no use here
  }
  return result;
}

void StartFidoState(FidoState& state, std::string_view os,
                    std::string_view config_dir) {
  state.Variables["os"] = std::string(os);
  state.Variables["configdir"] = std::string(config_dir);
  // The areas wanted are those the tosser reads, and it names itself so.
  state.Variables["module"] = "hpt";
  // Characters the line syntax would take otherwise, as plain text.
  for (const char* escaped : {"[", "`", "\"", "'", "#"}) {
    state.Variables[escaped] = escaped;
  }
}
