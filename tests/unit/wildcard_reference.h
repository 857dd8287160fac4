// A plain backtracking wildcard matcher that follows the pattern one
// character at a time, as the tosser's matcher does, to check the fast one
// against. It remembers what it found for each pair of places, so that a
// pattern of many stars stays within the time of a test.
#ifndef VELKORN_TESTS_UNIT_WILDCARD_REFERENCE_H_
#define VELKORN_TESTS_UNIT_WILDCARD_REFERENCE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wildcard_reference {

struct Matcher {
  std::string_view Pattern;
  std::string_view Text;
  std::vector<int8_t> Known;  // by place pair: -1 unknown, else the result
};

inline char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The closing "]" of the "[" before |p|, or npos.
inline size_t SetEnd(std::string_view pattern, size_t p) {
  size_t e = p;
  if (e < pattern.size() && pattern[e] == '!') {
    ++e;
  }
  for (;;) {
    if (e >= pattern.size()) {
      return std::string_view::npos;
    }
    if (pattern[e] == '\\') {
      ++e;
    }
    ++e;
    if (e < pattern.size() && pattern[e] == ']') {
      return e;
    }
  }
}

// The pattern's character at |i|, or a zero byte past its end, as in C.
inline char At(std::string_view pattern, size_t i) {
  return i < pattern.size() ? pattern[i] : '\0';
}

// Whether |chr| is in the set that starts at |p| (after "["); |p| moves to
// the character after the set's "]".
inline bool InSet(std::string_view pattern, size_t& p, char chr) {
  bool invert = At(pattern, p) == '!';
  if (invert) {
    ++p;
  }
  bool found = false;
  char c = At(pattern, p++);
  do {
    if (c == '\\') {
      c = At(pattern, p++);
    }
    if (At(pattern, p) == '-' && At(pattern, p + 1) != ']') {
      ++p;
      if (At(pattern, p) == '\\') {
        ++p;
      }
      signed char low = static_cast<signed char>(c);
      signed char high = static_cast<signed char>(At(pattern, p));
      signed char value = static_cast<signed char>(chr);
      if (value >= low && value <= high) {
        found = true;
      }
      ++p;
    } else if (chr == c) {
      found = true;
    }
  } while ((c = At(pattern, p++)) != ']' && p <= pattern.size());
  return found != invert;
}

inline bool Match(Matcher& m, size_t p, size_t q) {
  int8_t& known = m.Known[p * (m.Text.size() + 1) + q];
  if (known >= 0) {
    return known;
  }
  bool result;
  std::string_view pat = m.Pattern;
  std::string_view text = m.Text;
  bool at_end = q == text.size();
  if (p == pat.size()) {
    result = at_end;
  } else {
    char c = pat[p];
    if (c == '*') {
      result = Match(m, p + 1, q) || (!at_end && Match(m, p, q + 1));
    } else if (c == '\\') {
      result = p + 1 == pat.size()
                   ? at_end
                   : !at_end && text[q] == pat[p + 1] && Match(m, p + 2, q + 1);
    } else if (c == '?') {
      result = !at_end && Match(m, p + 1, q + 1);
    } else if (c == '#') {
      result =
          !at_end && text[q] >= '0' && text[q] <= '9' && Match(m, p + 1, q + 1);
    } else if (c == '[' && SetEnd(pat, p + 1) != std::string_view::npos) {
      size_t next = p + 1;
      result = !at_end && InSet(pat, next, text[q]) &&
               Match(m, std::min(next, pat.size()), q + 1);
    } else {
      result = !at_end && Upper(text[q]) == Upper(c) && Match(m, p + 1, q + 1);
    }
  }
  known = result;
  return result;
}

// Whether |text| matches |pattern|.
inline bool MatchReference(std::string_view pattern, std::string_view text) {
  Matcher m{pattern, text,
            std::vector<int8_t>((pattern.size() + 1) * (text.size() + 1), -1)};
  return Match(m, 0, 0);
}

}  // namespace wildcard_reference

#endif  // VELKORN_TESTS_UNIT_WILDCARD_REFERENCE_H_
