// Holds the word scanner to a plain split of the text at its blanks.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "input/words.h"

namespace {

struct WordSpan {
  size_t Start;
  size_t End;
};

// The words of |text| the plain way: the runs of characters other than space
// and tab.
std::vector<WordSpan> PlainWords(std::string_view text) {
  std::vector<WordSpan> words;
  size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) {
      return words;
    }
    size_t end = text.find_first_of(" \t", at);
    end = end == std::string_view::npos ? text.size() : end;
    words.push_back({at, end});
    at = end;
  }
}

void CheckWord(std::string_view text, const std::vector<WordSpan>& words,
               int n) {
  std::string_view word = WordAt(text, n);
  std::string_view rest = RestFrom(text, n);
  Check(Within(word, text) && Within(rest, text));
  if (n < 1) {
    return;  // words count from 1: nothing to hold them to but the bounds
  }
  if (static_cast<size_t>(n) > words.size()) {
    Check(word.empty() && rest.empty());
    return;
  }
  const WordSpan& span = words[n - 1];
  // The very bytes of the text, not just equal ones.
  Check(word.data() == text.data() + span.Start &&
        word.size() == span.End - span.Start);
  Check(rest.data() == text.data() + span.Start && EndsAtEnd(rest, text));
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void CheckEqualIgnoringCase(std::string_view text,
                            const std::vector<WordSpan>& words) {
  // Neighbouring words: equal, differently cased or unrelated.
  for (size_t i = 0; i + 1 < words.size() && i < 8; ++i) {
    std::string_view a =
        text.substr(words[i].Start, words[i].End - words[i].Start);
    std::string_view b =
        text.substr(words[i + 1].Start, words[i + 1].End - words[i + 1].Start);
    bool equal = EqualIgnoringCase(a, b);
    Check(equal == EqualIgnoringCase(b, a));
    // Equal means byte for byte the same or the same letter in the other
    // case.
    if (equal) {
      Check(a.size() == b.size());
      for (size_t k = 0; k < a.size(); ++k) {
        Check(a[k] == b[k] ||
              (IsAsciiLetter(a[k]) && static_cast<char>(a[k] ^ 0x20) == b[k]));
      }
    }
  }
  // Flipping the case bit of every letter keeps the text equal; flipping it
  // in any other byte ('@' and '`', 0xC4 and 0xE4) makes it differ.
  std::string letters_flipped(text);
  std::string all_flipped(text);
  bool only_letters = true;
  for (size_t i = 0; i < text.size(); ++i) {
    all_flipped[i] = static_cast<char>(text[i] ^ 0x20);
    if (IsAsciiLetter(text[i])) {
      letters_flipped[i] = all_flipped[i];
    } else {
      only_letters = false;
    }
  }
  Check(EqualIgnoringCase(text, letters_flipped));
  Check(EqualIgnoringCase(text, all_flipped) == only_letters);
  Check(!EqualIgnoringCase(text, std::string(text) + 'a'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExactBytes bytes =
      ExactCopy(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string_view text = View(bytes);
  std::vector<WordSpan> words = PlainWords(text);

  // Each call scans from the start: the first words and the last ones hold
  // the cases, without time going square in the length of the input.
  int count = static_cast<int>(words.size());
  for (int n = -1; n <= count + 2 && n <= 40; ++n) {
    CheckWord(text, words, n);
  }
  for (int n = count - 1; n <= count + 2; ++n) {
    CheckWord(text, words, n);
  }
  CheckWord(text, words, INT_MAX);
  CheckWord(text, words, INT_MIN);

  CheckEqualIgnoringCase(text, words);
  return 0;
}
