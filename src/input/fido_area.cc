// The area lines of a Husky fidoconfig file: their options, the defaults
// they start from and the groups that choose those defaults.
#include "input/fido_area.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "input/fido_line.h"
#include "input/wildcard.h"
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

// Whether a word of |text|, none of them options, says "passthrough": on a
// defaults line it makes the areas pass-through.
bool SaysPassThrough(std::string_view text) {
  for (FidoWord word = NextFidoWord(text, 0); !word.Text.empty();
       word = NextFidoWord(text, word.End)) {
    if (EqualIgnoringCase(word.Text, "passthrough")) {
      return true;
    }
  }
  return false;
}

// The options of a defaults line, |own|, kept with their text. An
// AreaGroupDefaults line starts from a copy of |copied| (the EchoAreaDefaults
// in force), its description left out.
std::unique_ptr<FidoDefaults> MakeDefaults(std::string_view own,
                                           const FidoDefaults* copied) {
  auto defaults = std::make_unique<FidoDefaults>();
  FidoDefaults& made = *defaults;
  if (copied) {
    made.Text = copied->Text;
    made.Text += ' ';
  }
  size_t own_start = made.Text.size();
  made.Text += own;
  if (copied) {
    ParseFidoOptions(std::string_view(made.Text).substr(0, own_start),
                     made.Options, made.Description, true);
    made.Options.Description.reset();
  }
  ParseFidoOptions(std::string_view(made.Text).substr(own_start), made.Options,
                   made.Description, true);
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
    for (size_t place = 0; place < best; ++place) {
      for (const std::string& wild : state.WildPatterns[place]) {
        if (MatchWildcard(wild, tag)) {
          best = place;
          break;
        }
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

// Whether |text| holds a byte that would break a line of the CTL: a control
// character other than tab, or DEL.
bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ApplyAreaGroup(FidoState& state, std::string_view value) {
  FidoWord name = NextFidoWord(value, 0);
  if (name.Text.empty()) {
    return;
  }
  // A name given again adds its patterns in the place of its first line.
  auto [group, added] = state.GroupPlaces.emplace(LowerFidoText(name.Text),
                                                  state.AreaGroupNames.size());
  size_t place = group->second;
  if (added) {
    state.AreaGroupNames.push_back(group->first);
    state.WildPatterns.emplace_back();
  }
  std::string_view patterns = value.substr(name.End);
  size_t at = 0;
  while (at < patterns.size()) {
    size_t end = patterns.find_first_of(" \t,", at);
    if (end == std::string_view::npos) {
      end = patterns.size();
    }
    if (end > at) {
      std::string_view pattern = patterns.substr(at, end - at);
      if (HasWildcard(pattern)) {
        // Kept as written: sets and escapes compare letter case exactly.
        state.WildPatterns[place].emplace_back(pattern);
      } else {
        auto [exact, _] =
            state.ExactPatterns.emplace(LowerFidoText(pattern), place);
        exact->second = std::min(exact->second, place);
      }
    }
    at = end + 1;
  }
}

void ParseFidoOptions(std::string_view text, FidoAreaOptions& options,
                      std::string& room, bool defaults_line) {
  // Only words that start with '-' can be options, and most words of an
  // area line are links: going from hyphen to hyphen skips them unread.
  size_t at = 0;
  size_t words = 0;  // where the words that are no options start
  while (at < text.size()) {
    const void* dash = std::memchr(text.data() + at, '-', text.size() - at);
    if (!dash) {
      break;
    }
    size_t start =
        static_cast<size_t>(static_cast<const char*>(dash) - text.data());
    if (start > 0 && !IsFidoBlank(text[start - 1])) {
      at = start + 1;  // inside a word
      continue;
    }
    if (defaults_line && SaysPassThrough(text.substr(words, start - words))) {
      options.PassThrough = true;
    }
    FidoWord word = NextFidoWord(text, start);
    at = words = word.End;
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
    words = at;
  }
  if (defaults_line && words < text.size() &&
      SaysPassThrough(text.substr(words))) {
    options.PassThrough = true;
  }
}

void ApplyFidoAreaLine(FidoState& state, bool echo, std::string_view value,
                       FidoLine& result) {
  result.Kind = FidoArea;
  FidoWord tag = NextFidoWord(value, 0);
  FidoWord path = NextFidoWord(value, tag.End);
  std::string_view tag_text = tag.Text;
  if (tag_text.size() >= 2 && tag_text.front() == '"' &&
      tag_text.back() == '"') {
    tag_text = tag_text.substr(1, tag_text.size() - 2);
  }
  // An option in the path's place: the path is missing, the options start.
  size_t options_start = path.End;
  if (!path.Text.empty() && path.Text.front() == '-') {
    options_start = path.Start;
    path.Text = std::string_view();
  }
  result.Tag = tag_text;
  result.Path = path.Text;
  FidoAreaOptions options;
  if (echo) {
    if (const FidoDefaults* defaults = DefaultsOf(state, tag_text)) {
      options = defaults->Options;
    }
  }
  ParseFidoOptions(value.substr(options_start), options, state.Description);
  // The description of a group's defaults is only their own -d: without it
  // the EchoAreaDefaults in force now give theirs.
  if (echo && !options.Description && state.EchoDefaults) {
    options.Description = state.EchoDefaults->Options.Description;
  }
  FidoBase base = options.Base.value_or(
      echo && state.EchoDefaultsSeen ? FidoBaseMsg : FidoBaseSquish);
  result.Squish = base == FidoBaseSquish;
  result.Description = options.Description;
  if (options.PassThrough || EqualIgnoringCase(path.Text, "passthrough")) {
    result.Verdict = FidoPassThrough;
  } else if (path.Text.empty()) {
    result.Verdict = FidoNoPath;
  } else if (HasControlCharacter(tag_text) || HasControlCharacter(path.Text) ||
             (options.Description &&
              HasControlCharacter(*options.Description))) {
    result.Verdict = FidoControlCharacter;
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
    state.EchoDefaults = MakeDefaults(value, nullptr);
  }
}

void ApplyAreaGroupDefaults(FidoState& state, std::string_view value) {
  FidoWord name = NextFidoWord(value, 0);
  if (name.Text.empty()) {
    return;
  }
  std::unique_ptr<FidoDefaults> defaults = MakeDefaults(
      TrimFidoBlanks(value.substr(name.End)), state.EchoDefaults.get());
  // The copy decides the base: *.MSG once EchoAreaDefaults were read.
  if (!defaults->Options.Base) {
    defaults->Options.Base =
        state.EchoDefaultsSeen ? FidoBaseMsg : FidoBaseSquish;
  }
  state.GroupDefaults[LowerFidoText(name.Text)] = std::move(defaults);
}
