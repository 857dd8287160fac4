// Takes VELKORN.CFG lines apart and holds the result to the plain rules:
// which lines are skipped, where keyword and value lie, which keyword a
// word names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/config_file.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

struct KeywordName {
  std::string_view Name;
  ConfigKeyword Key;
};

constexpr KeywordName kKeywordNames[] = {
    {"squishcfg", KeySquishCfg},
    {"fidoconfig", KeyFidoConfig},
    {"echoareafile", KeyEchoAreaFile},
    {"includepassthrough", KeyIncludePassThrough},
    {"sortareas", KeySortAreas},
    {"nodots", KeyNoDots},
    {"groupname", KeyGroupName},
    {"groupstyle", KeyGroupStyle},
    {"groupdivision", KeyGroupDivision},
    {"grouporigin", KeyGroupOrigin},
};

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return lower;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return upper;
}

ConfigKeyword PlainFindKeyword(std::string_view word) {
  std::string lower = LowerAscii(word);
  for (const KeywordName& keyword : kKeywordNames) {
    if (lower == keyword.Name) {
      return keyword.Key;
    }
  }
  return KeyUnknown;
}

void CheckKeyword(std::string_view word) {
  ConfigKeyword key = FindConfigKeyword(word);
  Check(key == PlainFindKeyword(word));
  Check(FindConfigKeyword(LowerAscii(word)) == key);
  Check(FindConfigKeyword(UpperAscii(word)) == key);
}

void CheckLine(std::string_view line) {
  ConfigLine config = ClassifyConfigLine(line);
  bool skipped = line.empty() || line[0] == '%' || line[0] == ';' ||
                 line[0] == ' ' || line[0] == '\t' || line[0] == '\n';
  Check(config.Ignored == skipped);
  if (skipped) {
    Check(config.Text.empty() && config.Keyword.empty() &&
          config.Value.empty());
    return;
  }

  // The text is the line itself, less one final line feed.
  std::string_view text = line;
  if (text.back() == '\n') {
    text.remove_suffix(1);
  }
  Check(config.Text.data() == line.data() && config.Text.size() == text.size());

  // The keyword: the first run of anything but white space.
  size_t start = text.find_first_not_of(kWhiteSpace);
  start = start == std::string_view::npos ? text.size() : start;
  size_t end = text.find_first_of(kWhiteSpace, start);
  end = end == std::string_view::npos ? text.size() : end;
  Check(Within(config.Keyword, text));
  if (config.Keyword.empty()) {
    Check(start == end);
  } else {
    Check(config.Keyword.data() == text.data() + start &&
          config.Keyword.size() == end - start);
  }

  // The value: from the second word on, where only space and tab end a
  // word, to the end of the text.
  size_t first = text.find_first_not_of(" \t");
  size_t gap = first == std::string_view::npos
                   ? first
                   : text.find_first_of(" \t", first);
  size_t second =
      gap == std::string_view::npos ? gap : text.find_first_not_of(" \t", gap);
  Check(Within(config.Value, text) && EndsAtEnd(config.Value, text));
  if (second == std::string_view::npos) {
    Check(config.Value.empty());
  } else {
    Check(config.Value.data() == text.data() + second &&
          config.Value.size() == text.size() - second);
  }

  CheckKeyword(config.Keyword);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Line by line as the reader delivers them, then all of it as one line.
  for (std::string_view raw : SplitLines(input)) {
    ExactBytes line = ExactCopy(raw);
    CheckLine(View(line));
  }
  ExactBytes whole = ExactCopy(input);
  CheckLine(View(whole));
  // Any word may be looked up, not only a line's first.
  CheckKeyword(View(whole));
  return 0;
}
