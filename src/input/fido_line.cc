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

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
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

// The argument-taking options whose word is of no use here.
constexpr const char* kSkippedWithWord[] = {
    "a",      "p",      "$m",        "lr",          "lw",
    "tooOld", "tooNew", "dupeCheck", "dupeHistory", "scan"};

constexpr const char* kCommentChars = "!#$%;";

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = LowerAscii(c);
  }
  return lower;
}

std::string_view TrimBlanks(std::string_view text) {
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

// A word of a text and where the scan goes on after it.
struct FidoWord {
  std::string_view Text;  // empty at the end of the text
  size_t Start = 0;
  size_t End = 0;
};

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

FidoWord NextWord(std::string_view text, size_t at) {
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

enum FidoOption {
  FidoOptionOther,     // takes no word
  FidoOptionPass,      // -pass
  FidoOptionBase,      // -b
  FidoOptionGroup,     // -g
  FidoOptionDesc,      // -d
  FidoOptionSkipWord,  // takes a word of no use here
};

// What the option word |option| (without its '-') is. Decided by its first
// letter before any comparison: an area line has several options.
FidoOption ClassifyOption(std::string_view option) {
  if (option.empty()) {
    return FidoOptionOther;
  }
  if (option.size() == 1) {
    switch (LowerAscii(option[0])) {
    case 'b':
      return FidoOptionBase;
    case 'g':
      return FidoOptionGroup;
    case 'd':
      return FidoOptionDesc;
    case 'a':
    case 'p':
      return FidoOptionSkipWord;
    default:
      return FidoOptionOther;
    }
  }
  if (EqualIgnoringCase(option, "pass")) {
    return FidoOptionPass;
  }
  for (const char* name : kSkippedWithWord) {
    if (EqualIgnoringCase(option, name)) {
      return FidoOptionSkipWord;
    }
  }
  return FidoOptionOther;
}

std::optional<FidoBase> FindBase(std::string_view word) {
  if (EqualIgnoringCase(word, "squish")) {
    return FidoBaseSquish;
  }
  if (EqualIgnoringCase(word, "msg")) {
    return FidoBaseMsg;
  }
  if (EqualIgnoringCase(word, "jam")) {
    return FidoBaseJam;
  }
  return std::nullopt;
}

// The description that starts with |first|, a word of |text|; returns where
// the scan goes on. A quoted one runs to the word that ends in a quote, or
// to the end of the text.
size_t TakeDescription(std::string_view text, const FidoWord& first,
                       FidoAreaOptions& options, std::string& room) {
  if (first.Text.front() != '"') {
    options.Description = first.Text;
    return first.End;
  }
  // The closing quote ends a word: a blank or the end of the text follows.
  size_t end = text.size();
  bool closed = false;
  for (size_t at = first.Start + 1; at < text.size(); ++at) {
    const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
    if (!quote) {
      break;  // an unclosed quote takes the rest of the line
    }
    at = static_cast<size_t>(static_cast<const char*>(quote) - text.data());
    if (at + 1 == text.size() || IsFidoBlank(text[at + 1])) {
      end = at + 1;
      closed = true;
      break;
    }
  }
  std::string_view inner =
      text.substr(first.Start + 1, end - first.Start - 1 - (closed ? 1 : 0));
  // Blanks come in runs only between the words: make each run one blank.
  if (inner.find('\t') == std::string_view::npos &&
      inner.find("  ") == std::string_view::npos) {
    options.Description = inner;
    return end;
  }
  room.clear();
  for (size_t i = 0; i < inner.size(); ++i) {
    if (!IsFidoBlank(inner[i])) {
      room += inner[i];
    } else if (i == 0 || !IsFidoBlank(inner[i - 1])) {
      room += ' ';
    }
  }
  options.Description = std::string_view(room);
  return end;
}

bool IsVariableSet(const FidoState& state, std::string_view name) {
  return FindFidoVariable(state, name) != nullptr;
}

// The if expression of |text| (an if or elseif line), expanded.
bool BranchCondition(FidoState& state, FidoKeyword key, std::string_view text,
                     FidoLine& result) {
  result.CommandLeftOut = ExpandFidoLine(text, state, state.Expanded);
  std::string_view value = TrimBlanks(RestFrom(state.Expanded, 2));
  if (key == FidoKeyIfdef) {
    return IsVariableSet(state, NextWord(value, 0).Text);
  }
  if (key == FidoKeyIfndef) {
    return !IsVariableSet(state, NextWord(value, 0).Text);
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
  std::string name = LowerText(TrimBlanks(value.substr(0, equals)));
  std::string_view text = TrimBlanks(value.substr(equals + 1));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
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

std::unique_ptr<FidoDefaults> MakeDefaults(std::string_view text) {
  auto defaults = std::make_unique<FidoDefaults>();
  defaults->Text = std::string(text);
  ParseFidoOptions(defaults->Text, defaults->Options, defaults->Description);
  return defaults;
}

void ApplyAreaGroup(FidoState& state, std::string_view value) {
  FidoWord name = NextWord(value, 0);
  if (name.Text.empty()) {
    return;
  }
  size_t line = state.AreaGroupNames.size();
  state.AreaGroupNames.emplace_back(name.Text);
  std::string_view patterns = value.substr(name.End);
  size_t at = 0;
  while (at < patterns.size()) {
    size_t end = patterns.find_first_of(" \t,", at);
    if (end == std::string_view::npos) {
      end = patterns.size();
    }
    if (end > at) {
      std::string_view pattern = patterns.substr(at, end - at);
      if (!HasWildcard(pattern)) {
        state.ExactPatterns.emplace(LowerText(pattern), line);
      } else {
        state.WildPatterns.push_back(FidoPattern{std::string(pattern), line});
      }
    }
    at = end + 1;
  }
}

// The defaults an EchoArea line of |tag| starts from: those of the group of
// the first AreaGroup line that matches, when that group has any.
const FidoDefaults* DefaultsOf(FidoState& state, std::string_view tag) {
  if (!state.AreaGroupNames.empty() && !state.GroupDefaults.empty()) {
    state.Folded.assign(tag);
    for (char& c : state.Folded) {
      c = LowerAscii(c);
    }
    size_t best = state.AreaGroupNames.size();
    auto exact = state.ExactPatterns.find(state.Folded);
    if (exact != state.ExactPatterns.end()) {
      best = exact->second;
    }
    for (const FidoPattern& wild : state.WildPatterns) {
      if (wild.Line >= best) {
        break;
      }
      if (MatchWildcard(wild.Pattern, tag)) {
        best = wild.Line;
        break;
      }
    }
    if (best < state.AreaGroupNames.size()) {
      auto group = state.GroupDefaults.find(state.AreaGroupNames[best]);
      if (group != state.GroupDefaults.end()) {
        return group->second.get();
      }
    }
  }
  return state.EchoDefaults.get();
}

void TakeArea(FidoState& state, FidoKeyword key, std::string_view value,
              FidoLine& result) {
  result.Kind = FidoArea;
  FidoWord tag = NextWord(value, 0);
  FidoWord path = NextWord(value, tag.End);
  result.Tag = tag.Text;
  result.Path = path.Text;
  FidoAreaOptions options;
  if (key == FidoKeyEchoArea) {
    if (const FidoDefaults* defaults = DefaultsOf(state, tag.Text)) {
      options = defaults->Options;
    }
  }
  ParseFidoOptions(value.substr(path.End), options, state.Description);
  FidoBase base = options.Base.value_or(
      key == FidoKeyEchoArea && state.EchoDefaultsSeen ? FidoBaseMsg
                                                       : FidoBaseSquish);
  result.Squish = base == FidoBaseSquish;
  result.Description = options.Description;
  if (options.PassThrough || EqualIgnoringCase(path.Text, "passthrough")) {
    result.Verdict = FidoPassThrough;
  } else if (base == FidoBaseJam) {
    result.Verdict = FidoJamArea;
  } else if (!options.Group) {
    result.Verdict = FidoNoGroup;
  } else {
    result.Group = *options.Group;
    result.Verdict = FidoAccepted;
  }
}

}  // namespace

bool ContinuesFidoLine(std::string_view line) {
  size_t n = line.size();
  return n >= 2 && line[n - 1] == '\\' && IsFidoBlank(line[n - 2]);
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
  std::string lower = LowerText(name);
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
  std::string_view text = TrimBlanks(expression);
  bool negate = false;
  FidoWord first = NextWord(text, 0);
  if (EqualIgnoringCase(first.Text, "not") && first.End < text.size()) {
    negate = true;
    text = TrimBlanks(text.substr(first.End));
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
    std::string_view left = TrimBlanks(text.substr(0, at));
    std::string_view right = TrimBlanks(text.substr(at + 2));
    bool holds = equal || unequal ? EqualIgnoringCase(left, right)
                                  : MatchWildcard(right, left);
    if (unequal || differs) {
      holds = !holds;
    }
    return holds != negate;
  }
  return false;
}

void ParseFidoOptions(std::string_view text, FidoAreaOptions& options,
                      std::string& room) {
  // Only words that start with '-' can be options, and most words of an
  // area line are links: going from hyphen to hyphen skips them unread.
  size_t at = 0;
  while (at < text.size()) {
    const void* dash = std::memchr(text.data() + at, '-', text.size() - at);
    if (!dash) {
      return;
    }
    size_t start =
        static_cast<size_t>(static_cast<const char*>(dash) - text.data());
    if (start > 0 && !IsFidoBlank(text[start - 1])) {
      at = start + 1;  // inside a word
      continue;
    }
    FidoWord word = NextWord(text, start);
    at = word.End;
    FidoOption option = ClassifyOption(word.Text.substr(1));
    if (option == FidoOptionPass) {
      options.PassThrough = true;
    }
    if (option == FidoOptionOther || option == FidoOptionPass) {
      continue;
    }
    FidoWord argument = NextWord(text, at);
    if (argument.Text.empty()) {
      return;  // its word is missing at the line end
    }
    at = argument.End;
    if (option == FidoOptionBase) {
      if (std::optional<FidoBase> found = FindBase(argument.Text)) {
        options.Base = found;
      }
    } else if (option == FidoOptionGroup) {
      options.Group = argument.Text;
    } else if (option == FidoOptionDesc) {
      at = TakeDescription(text, argument, options, room);
    }
  }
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
      plain ? TrimBlanks(line) : StripFidoComment(line, state.CommentChar);
  if (text.empty()) {
    return result;
  }
  FidoWord keyword = NextWord(text, 0);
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
    expanded = TrimBlanks(state.Expanded);
    keyword = NextWord(expanded, 0);
    key = FindFidoKeyword(keyword.Text);
  }
  std::string_view value = TrimBlanks(expanded.substr(keyword.End));
  switch (key) {
  case FidoKeyEchoArea:
  case FidoKeyLocalArea:
    TakeArea(state, key, value, result);
    break;
  case FidoKeyEchoAreaDefaults:
    state.EchoDefaultsSeen = true;
    if (value.empty() || EqualIgnoringCase(value, "off")) {
      state.EchoDefaults.reset();
    } else {
      state.EchoDefaults = MakeDefaults(value);
    }
    break;
  case FidoKeyAreaGroup:
    ApplyAreaGroup(state, value);
    break;
  case FidoKeyAreaGroupDefaults: {
    FidoWord name = NextWord(value, 0);
    if (!name.Text.empty()) {
      state.GroupDefaults[std::string(name.Text)] =
          MakeDefaults(TrimBlanks(value.substr(name.End)));
    }
    break;
  }
  case FidoKeySet:
    ApplySet(state, value);
    break;
  case FidoKeyInclude:
    result.Kind = FidoInclude;
    result.Include = value;
    break;
  case FidoKeyCommentChar:
    if (value.size() == 1 && std::strchr(kCommentChars, value.front())) {
      state.CommentChar = value.front();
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
}
