// Wildcard matching in time linear in the text for each run between stars:
// the pattern is compiled into one-character positions once, the first and
// the last run are anchored at the text's ends, and each run between stars
// is found at its leftmost place, never going back to an earlier star.
#include "input/wildcard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Runs of at most this many positions are searched by trying each start;
// longer ones by a linear search.
constexpr size_t kShortRun = 8;

enum AtomKind : uint8_t {
  AtomLetter,  // Byte in either case of an ASCII letter
  AtomExact,   // Byte as it stands
  AtomAny,
  AtomDigit,
  AtomSet,  // one of the bytes of Sets[Set]
};

// One position of the pattern: it takes exactly one text character.
struct Atom {
  AtomKind Kind = AtomLetter;
  unsigned char Byte = 0;  // lower case for AtomLetter
  size_t Set = 0;
};

using ByteSet = std::array<uint64_t, 4>;

// A pattern as positions, with the places of its stars.
struct CompiledPattern {
  std::vector<Atom> Atoms;
  std::vector<ByteSet> Sets;
  // For each star (runs of stars taken as one), the number of positions
  // before it.
  std::vector<size_t> Stars;
};

unsigned char Fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool IsLetter(unsigned char c) {
  return Fold(c) >= 'a' && Fold(c) <= 'z';
}

void AddByte(ByteSet& set, unsigned char c) {
  set[c >> 6] |= uint64_t{1} << (c & 63);
}

bool HasByte(const ByteSet& set, unsigned char c) {
  return (set[c >> 6] >> (c & 63)) & 1;
}

// The index of the "]" that closes the set opened by the "[" at |open|, or
// npos. A "\" hides the character after it; the first character of the set
// (after a "!") is never the closing one.
size_t FindSetEnd(std::string_view pattern, size_t open) {
  size_t at = open + 1;
  if (at < pattern.size() && pattern[at] == '!') {
    ++at;
  }
  while (at < pattern.size()) {
    if (pattern[at] == '\\') {
      ++at;
    }
    ++at;
    if (at < pattern.size() && pattern[at] == ']') {
      return at;
    }
  }
  return std::string_view::npos;
}

// The bytes of the set between |begin| (after "[" and any "!") and the
// closing "]" at |end|. Ranges compare as signed chars, so a range from a
// byte below 0x80 to one above it is empty.
ByteSet ReadSet(std::string_view pattern, size_t begin, size_t end) {
  ByteSet set{};
  size_t at = begin;
  while (at < end) {
    unsigned char low = static_cast<unsigned char>(pattern[at++]);
    if (low == '\\' && at < end) {
      low = static_cast<unsigned char>(pattern[at++]);
    }
    if (at + 1 < end && pattern[at] == '-' && pattern[at + 1] != ']') {
      ++at;
      if (pattern[at] == '\\' && at + 1 < end) {
        ++at;
      }
      unsigned char high = static_cast<unsigned char>(pattern[at++]);
      for (int c = static_cast<signed char>(low);
           c <= static_cast<signed char>(high); ++c) {
        AddByte(set, static_cast<unsigned char>(c));
      }
    } else {
      AddByte(set, low);
    }
  }
  return set;
}

CompiledPattern Compile(std::string_view pattern) {
  CompiledPattern compiled;
  compiled.Atoms.reserve(pattern.size());
  // Once a "[" finds no "]", no later one does: they are all ordinary.
  bool sets_close = true;
  size_t at = 0;
  while (at < pattern.size()) {
    unsigned char c = static_cast<unsigned char>(pattern[at++]);
    Atom atom;
    switch (c) {
    case '*':
      if (compiled.Stars.empty() ||
          compiled.Stars.back() != compiled.Atoms.size()) {
        compiled.Stars.push_back(compiled.Atoms.size());
      }
      continue;
    case '?':
      atom.Kind = AtomAny;
      break;
    case '#':
      atom.Kind = AtomDigit;
      break;
    case '\\':
      if (at == pattern.size()) {
        continue;  // takes nothing: the text must end here anyway
      }
      atom.Byte = static_cast<unsigned char>(pattern[at++]);
      atom.Kind = IsLetter(atom.Byte) ? AtomExact : AtomLetter;
      break;
    case '[': {
      size_t end =
          sets_close ? FindSetEnd(pattern, at - 1) : std::string_view::npos;
      if (end == std::string_view::npos) {
        sets_close = false;
        atom.Byte = c;
        break;
      }
      bool invert = pattern[at] == '!';
      ByteSet set = ReadSet(pattern, at + (invert ? 1 : 0), end);
      if (invert) {
        for (uint64_t& word : set) {
          word = ~word;
        }
      }
      atom.Kind = AtomSet;
      atom.Set = compiled.Sets.size();
      compiled.Sets.push_back(set);
      at = end + 1;
      break;
    }
    default:
      atom.Byte = Fold(c);
      break;
    }
    compiled.Atoms.push_back(atom);
  }
  return compiled;
}

bool Takes(const CompiledPattern& compiled, const Atom& atom, char text_c) {
  unsigned char c = static_cast<unsigned char>(text_c);
  switch (atom.Kind) {
  case AtomLetter:
    return Fold(c) == atom.Byte;
  case AtomExact:
    return c == atom.Byte;
  case AtomAny:
    return true;
  case AtomDigit:
    return c >= '0' && c <= '9';
  case AtomSet:
    return HasByte(compiled.Sets[atom.Set], c);
  }
  return false;
}

// Positions [begin, end) of the pattern: one run between stars.
struct Run {
  size_t Begin = 0;
  size_t End = 0;
  size_t Size() const { return End - Begin; }
};

// Whether |run| takes the text from |at| on (the text is long enough).
bool TakesAt(const CompiledPattern& compiled, Run run, std::string_view text,
             size_t at) {
  for (size_t i = run.Begin; i < run.End; ++i) {
    if (!Takes(compiled, compiled.Atoms[i], text[at++])) {
      return false;
    }
  }
  return true;
}

// Knuth-Morris-Pratt over folded bytes, for a run of letters only.
size_t FindLetters(const CompiledPattern& compiled, Run run,
                   std::string_view text, size_t from, size_t limit) {
  const Atom* atoms = compiled.Atoms.data() + run.Begin;
  size_t m = run.Size();
  std::vector<size_t> border(m, 0);  // of the first i+1 positions
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && atoms[i].Byte != atoms[k].Byte) {
      k = border[k - 1];
    }
    if (atoms[i].Byte == atoms[k].Byte) {
      ++k;
    }
    border[i] = k;
  }
  size_t k = 0;
  for (size_t t = from; t < limit; ++t) {
    unsigned char c = Fold(static_cast<unsigned char>(text[t]));
    while (k > 0 && c != atoms[k].Byte) {
      k = border[k - 1];
    }
    if (c == atoms[k].Byte && ++k == m) {
      return t + 1 - m;
    }
  }
  return std::string_view::npos;
}

// Shift-and over words of 64 positions: bit i of the state says that the
// first i+1 positions take the text up to the current character. Only the
// words up to the highest one with a bit set are updated.
size_t FindByBits(const CompiledPattern& compiled, Run run,
                  std::string_view text, size_t from, size_t limit) {
  size_t m = run.Size();
  size_t words = (m + 63) / 64;
  std::vector<uint64_t> masks(256 * words, 0);  // by byte, then word
  std::vector<uint64_t> any(words, 0);          // positions taking any byte
  for (size_t i = 0; i < m; ++i) {
    const Atom& atom = compiled.Atoms[run.Begin + i];
    uint64_t bit = uint64_t{1} << (i & 63);
    size_t word = i / 64;
    switch (atom.Kind) {
    case AtomLetter:
      masks[atom.Byte * words + word] |= bit;
      if (IsLetter(atom.Byte)) {
        masks[(atom.Byte - 32) * words + word] |= bit;
      }
      break;
    case AtomExact:
      masks[atom.Byte * words + word] |= bit;
      break;
    case AtomAny:
      any[word] |= bit;
      break;
    case AtomDigit:
      for (unsigned char c = '0'; c <= '9'; ++c) {
        masks[c * words + word] |= bit;
      }
      break;
    case AtomSet: {
      const ByteSet& set = compiled.Sets[atom.Set];
      for (size_t c = 0; c < 256; ++c) {
        if (HasByte(set, static_cast<unsigned char>(c))) {
          masks[c * words + word] |= bit;
        }
      }
      break;
    }
    }
  }
  std::vector<uint64_t> state(words, 0);
  size_t live = 0;  // words that may have a bit set
  size_t last = words - 1;
  uint64_t found = uint64_t{1} << ((m - 1) & 63);
  for (size_t t = from; t < limit; ++t) {
    const uint64_t* mask =
        masks.data() + static_cast<unsigned char>(text[t]) * words;
    size_t active = live < words ? live + 1 : words;
    uint64_t carry = 1;
    for (size_t w = 0; w < active; ++w) {
      uint64_t old = state[w];
      state[w] = ((old << 1) | carry) & (mask[w] | any[w]);
      carry = old >> 63;
    }
    live = active;
    while (live > 0 && state[live - 1] == 0) {
      --live;
    }
    if (state[last] & found) {
      return t + 1 - m;
    }
  }
  return std::string_view::npos;
}

// The leftmost start of |run| in text[from, limit), or npos.
size_t FindRun(const CompiledPattern& compiled, Run run, std::string_view text,
               size_t from, size_t limit) {
  size_t m = run.Size();
  if (limit < from || limit - from < m) {
    return std::string_view::npos;
  }
  if (m <= kShortRun) {
    for (size_t at = from; at + m <= limit; ++at) {
      if (TakesAt(compiled, run, text, at)) {
        return at;
      }
    }
    return std::string_view::npos;
  }
  for (size_t i = run.Begin; i < run.End; ++i) {
    if (compiled.Atoms[i].Kind != AtomLetter) {
      return FindByBits(compiled, run, text, from, limit);
    }
  }
  return FindLetters(compiled, run, text, from, limit);
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view text) {
  CompiledPattern compiled = Compile(pattern);
  size_t total = compiled.Atoms.size();
  if (total > text.size()) {
    return false;
  }
  if (compiled.Stars.empty()) {
    return total == text.size() && TakesAt(compiled, Run{0, total}, text, 0);
  }
  // The runs before the first star and after the last one are tied to the
  // text's ends; those between take the leftmost place that is free, which
  // leaves the most room for the ones after them.
  Run first{0, compiled.Stars.front()};
  Run last{compiled.Stars.back(), total};
  size_t limit = text.size() - last.Size();
  if (!TakesAt(compiled, first, text, 0) ||
      !TakesAt(compiled, last, text, limit)) {
    return false;
  }
  size_t at = first.Size();
  for (size_t i = 1; i < compiled.Stars.size(); ++i) {
    Run run{compiled.Stars[i - 1], compiled.Stars[i]};
    size_t start = FindRun(compiled, run, text, at, limit);
    if (start == std::string_view::npos) {
      return false;
    }
    at = start + run.Size();
  }
  return true;
}

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?#[\\") != std::string_view::npos;
}
