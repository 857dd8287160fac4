// Holds the wildcard matcher to the plain backtracking one: the input is a
// pattern, a line feed and the text. Both are copied into blocks of their
// exact size, so that a read past either end is caught.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/wildcard.h"
#include "input/words.h"
#include "tests/unit/wildcard_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string_view text;
  if (split != std::string_view::npos) {
    text = input.substr(split + 1);
    input = input.substr(0, split);
  }
  ExactBytes pattern = ExactCopy(input);
  ExactBytes tag = ExactCopy(text);
  bool matches = MatchWildcard(View(pattern), View(tag));
  Check(matches ==
        wildcard_reference::MatchReference(View(pattern), View(tag)));
  if (!HasWildcard(View(pattern))) {
    Check(matches == EqualIgnoringCase(View(pattern), View(tag)));
  }
  return 0;
}
