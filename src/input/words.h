// Word scanning shared by the readers; a blank is a space or a tab.
#ifndef VELKORN_INPUT_WORDS_H_
#define VELKORN_INPUT_WORDS_H_

#include <cstdint>
#include <string_view>

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The |n|-th word of |text| (counting from 1), without blanks; a line feed
// is part of a word. Empty when |text| has fewer than |n| words. The result
// views |text|.
std::string_view WordAt(std::string_view text, int n);

// Everything from the first character of the |n|-th word to the end of
// |text|, trailing blanks and line feed included. Empty when |text| has
// fewer than |n| words. The result views |text|.
std::string_view RestFrom(std::string_view text, int n);

// Compares ignoring the case of the ASCII letters only.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// FNV-1a over |text| with its ASCII letters folded: texts that
// EqualIgnoringCase finds equal hash alike.
std::uint64_t HashIgnoringCase(std::string_view text);

#endif  // VELKORN_INPUT_WORDS_H_
