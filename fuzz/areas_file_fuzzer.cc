// Holds the areas-file line parser to a plain version that splits the text
// into words first, and checks the fields it gives and the records built
// from them, also for the Squish file lines that name a file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "input/areas_file.h"
#include "input/squish_config.h"
#include "input/words.h"
#include "output/ctl_writer.h"
#include "run/text_store.h"

namespace {

std::vector<std::string_view> PlainWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
    size_t end = text.find_first_of(" \t", at);
    end = end == std::string_view::npos ? text.size() : end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

bool IsMark(char c) {
  return c == '#' || c == '$';
}

// The areas-file rules word by word: the marks are taken off the front of
// the words until a word has more than marks.
AreaLine PlainParse(std::string_view line, bool may_be_origin, bool include) {
  AreaLine result;
  std::string_view text = line.substr(0, line.find(';'));
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  if (text.empty() ||
      (may_be_origin && text.find('!') != std::string_view::npos)) {
    return result;
  }
  std::vector<std::string_view> words = PlainWords(text);
  bool pass_through = false;
  size_t n = 0;
  std::string_view path;
  for (; n < words.size(); ++n) {
    std::string_view word = words[n];
    while (!word.empty() && IsMark(word.front())) {
      (word.front() == '#' ? pass_through : result.Squish) = true;
      word.remove_prefix(1);
    }
    if (!word.empty()) {
      path = word;
      break;
    }
  }
  if (n + 1 >= words.size()) {
    return result;
  }
  std::string_view tag = words[n + 1];
  std::string_view rest =
      text.substr(static_cast<size_t>(tag.data() + tag.size() - text.data()));
  for (size_t i = n + 2; i < words.size(); ++i) {
    pass_through = pass_through || words[i] == "-0";
    if (StartsWith(words[i], "-$")) {
      result.Squish = true;
    } else if (StartsWith(words[i], "-f")) {
      result.Squish = false;
    }
  }
  if (pass_through && !include) {
    result.Kind = PassThroughLine;
    return result;
  }
  size_t group = rest.find("-$g");
  if (group == std::string_view::npos) {
    result.Kind = NoGroupLine;
  } else {
    result.Kind = AcceptedLine;
    result.Group = group + 3 < rest.size() ? rest[group + 3] : '\0';
  }
  result.Tag = tag;
  result.Path = path;
  size_t open = rest.find('"');
  size_t close =
      open == std::string_view::npos ? open : rest.find('"', open + 1);
  if (rest.find("-$n") != std::string_view::npos &&
      close != std::string_view::npos) {
    result.Description = rest.substr(open + 1, close - open - 1);
  }
  return result;
}

void CheckLine(std::string_view line, TextStore& texts) {
  for (bool origin : {false, true}) {
    for (bool include : {false, true}) {
      AreaLine area = ParseAreasFileLine(line, origin, include);
      AreaLine plain = PlainParse(line, origin, include);
      Check(area.Kind == plain.Kind);
      Check(area.Kind != PassThroughLine || !include);
      if (area.Kind != AcceptedLine && area.Kind != NoGroupLine) {
        continue;
      }
      Check(area.Group == plain.Group && area.Tag == plain.Tag &&
            area.Path == plain.Path && area.Description == plain.Description &&
            area.Squish == plain.Squish);
      // Tag and path are words of the text before any ';'.
      Check(Within(area.Tag, line) && Within(area.Path, line));
      for (std::string_view word : {area.Tag, area.Path}) {
        Check(!word.empty() &&
              word.find_first_of(" \t;") == std::string_view::npos);
      }
      AreaDef def = MakeAreaDef(area, 0, texts);
      Check(AreaPath(def, texts) == area.Path);
      Check(AreaTag(def, texts).size() == area.Tag.size());
    }
  }
  // A line without text is never an area, nor the origin line.
  if (!AreasFileLineHasText(line)) {
    Check(ParseAreasFileLine(line, true, true).Kind == NotAreaLine);
  }

  // The reader gives lines with at most a final line feed.
  SquishFileLine named = ParseSquishFileLine(line);
  if (named.Keyword != NoFileKeyword && line.find('\n') + 1 >= line.size()) {
    Check(Within(named.Name, line));
    Check(named.Name.find_first_of(" \t\n") == std::string_view::npos);
    std::vector<std::string_view> words = PlainWords(line);
    Check(!IsBlank(line.front()));
    Check(named.Name.empty()
              ? words.size() < 2 || words[1] == "\n"
              : words.size() >= 2 && StartsWith(words[1], named.Name));
  }
}

// A store whose first block has just the room one input can need: the
// program's first block is a megabyte, too dear for every input.
TextStore SmallStore(size_t room) {
  TextStore store;
  store.Blocks.push_back(std::make_unique<char[]>(room));
  store.Free = store.Blocks.back().get();
  store.Starts.push_back(store.Free);
  store.FreeLeft = room;
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Each line is parsed four times, each accepted parse storing at most
  // three texts of its length; the lines add up to the input, and the whole
  // input comes once more.
  TextStore texts = SmallStore(4 * 3 * 2 * size + 1);
  // Line by line as the reader delivers them, then all of it as one line.
  std::vector<ExactBytes> lines;
  for (std::string_view raw : SplitLines(input)) {
    lines.push_back(ExactCopy(raw));
  }
  lines.push_back(ExactCopy(input));
  for (const ExactBytes& line : lines) {
    CheckLine(View(line), texts);
  }
  return 0;
}
