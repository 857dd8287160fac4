// The area lines of a Husky fidoconfig file: their options, the defaults
// they start from and the groups that choose those defaults.
#include "input/fido_area.h"

#include <cstring>

#include "input/fido_line.h"
#include "input/words.h"

namespace {

// The argument-taking options whose word is of no use here.
constexpr const char* kSkippedWithWord[] = {
    "a",      "p",      "$m",        "lr",          "lw",
    "tooOld", "tooNew", "dupeCheck", "dupeHistory", "scan"};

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
    switch (LowerFidoAscii(option[0])) {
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

std::unique_ptr<FidoDefaults> MakeDefaults(std::string_view text) {
  auto defaults = std::make_unique<FidoDefaults>();
  defaults->Text = std::string(text);
  ParseFidoOptions(defaults->Text, defaults->Options, defaults->Description);
  return defaults;
}

// The defaults an EchoArea line of |tag| starts from: those of the group of
// the first AreaGroup line that matches, when that group has any.
const FidoDefaults* DefaultsOf(FidoState& state, std::string_view tag) {
  if (!state.AreaGroupNames.empty() && !state.GroupDefaults.empty()) {
    state.Folded.assign(tag);
    for (char& c : state.Folded) {
      c = LowerFidoAscii(c);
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
      if (MatchFidoWildcard(wild.Pattern, state.Folded)) {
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

}  // namespace

void ApplyAreaGroup(FidoState& state, std::string_view value) {
  FidoWord name = NextFidoWord(value, 0);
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
      std::string pattern = LowerFidoText(patterns.substr(at, end - at));
      if (pattern.find_first_of("*?") == std::string::npos) {
        state.ExactPatterns.emplace(std::move(pattern), line);
      } else {
        state.WildPatterns.push_back(FidoPattern{std::move(pattern), line});
      }
    }
    at = end + 1;
  }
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
    FidoWord word = NextFidoWord(text, start);
    at = word.End;
    FidoOption option = ClassifyOption(word.Text.substr(1));
    if (option == FidoOptionPass) {
      options.PassThrough = true;
    }
    if (option == FidoOptionOther || option == FidoOptionPass) {
      continue;
    }
    FidoWord argument = NextFidoWord(text, at);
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

void ApplyFidoAreaLine(FidoState& state, bool echo, std::string_view value,
                       FidoLine& result) {
  result.Kind = FidoArea;
  FidoWord tag = NextFidoWord(value, 0);
  FidoWord path = NextFidoWord(value, tag.End);
  result.Tag = tag.Text;
  result.Path = path.Text;
  FidoAreaOptions options;
  if (echo) {
    if (const FidoDefaults* defaults = DefaultsOf(state, tag.Text)) {
      options = defaults->Options;
    }
  }
  ParseFidoOptions(value.substr(path.End), options, state.Description);
  FidoBase base = options.Base.value_or(
      echo && state.EchoDefaultsSeen ? FidoBaseMsg : FidoBaseSquish);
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

void ApplyEchoAreaDefaults(FidoState& state, std::string_view value) {
  state.EchoDefaultsSeen = true;
  if (value.empty() || EqualIgnoringCase(value, "off")) {
    state.EchoDefaults.reset();
  } else {
    state.EchoDefaults = MakeDefaults(value);
  }
}

void ApplyAreaGroupDefaults(FidoState& state, std::string_view value) {
  FidoWord name = NextFidoWord(value, 0);
  if (!name.Text.empty()) {
    state.GroupDefaults[std::string(name.Text)] =
        MakeDefaults(TrimFidoBlanks(value.substr(name.End)));
  }
}
