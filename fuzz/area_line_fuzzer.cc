// Holds the fast area-line parser of the Squish reader to a plain
// word-by-word version, and checks the area records built from its result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "input/squish_config.h"
#include "input/words.h"
#include "output/ctl_writer.h"
#include "run/run_settings.h"
#include "run/text_store.h"

namespace {

// The area-line rules the plain way, word by word and mark by mark, to hold
// the fast parser to.
AreaLine PlainParseAreaLine(std::string_view line, bool include) {
  AreaLine result;
  if (line.size() < 8 || !EqualIgnoringCase(line.substr(0, 8), "ECHOAREA")) {
    return result;
  }
  bool pass_through = false;
  int n = 1;
  for (std::string_view rest = RestFrom(line, 1); !rest.empty();
       rest = RestFrom(rest, 2), ++n) {
    std::string_view word = WordAt(rest, 1);
    pass_through = pass_through || word == "-0" || word == "-0\n";
    if (n > 3 && StartsWith(word, "-$")) {
      result.Squish = true;
    } else if (n > 3 && StartsWith(word, "-f")) {
      result.Squish = false;
    }
  }
  if (pass_through && !include) {
    result.Kind = PassThroughLine;
    return result;
  }
  // A line without a group keeps its fields too: DefaultGroup takes it.
  size_t group = line.find("-$g");
  if (group == std::string_view::npos) {
    result.Kind = NoGroupLine;
  } else {
    result.Kind = AcceptedLine;
    result.Group = group + 3 < line.size() ? line[group + 3] : '\0';
  }
  result.Tag = WordAt(line, 2);
  result.Path = WordAt(line, 3);
  size_t open = line.find('"');
  size_t close =
      open == std::string_view::npos ? open : line.find('"', open + 1);
  if (line.find("-$n") != std::string_view::npos &&
      close != std::string_view::npos) {
    result.Description = line.substr(open + 1, close - open - 1);
  }
  return result;
}

bool HasBlank(std::string_view text) {
  return text.find_first_of(" \t") != std::string_view::npos;
}

// What an area record must hold, in texts of its own.
struct ExpectedArea {
  std::uint32_t Group = 0;
  bool Squish = false;
  std::string Tag;
  std::string Name;
  std::string Path;
  std::optional<std::string> Description;
};

ExpectedArea Expect(const AreaLine& area) {
  ExpectedArea expected;
  expected.Group = static_cast<unsigned char>(area.Group);
  expected.Squish = area.Squish;
  expected.Path = area.Path;
  for (char c : area.Tag) {
    char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    expected.Tag += upper;
    expected.Name += upper == '.' ? '_' : upper;
  }
  if (area.Description) {
    expected.Description = std::string(*area.Description);
  }
  return expected;
}

bool Matches(const AreaDef& def, const ExpectedArea& expected,
             const TextStore& texts) {
  std::string name;
  AppendAreaName(name, AreaTag(def, texts));
  std::optional<std::string_view> description = AreaDescription(def, texts);
  return def.Group == expected.Group &&
         ((def.Flags & kAreaSquish) != 0) == expected.Squish &&
         AreaTag(def, texts) == expected.Tag && name == expected.Name &&
         AreaPath(def, texts) == expected.Path &&
         description.has_value() == expected.Description.has_value() &&
         (!description || *description == *expected.Description);
}

void CheckLine(std::string_view line, TextStore& texts,
               std::vector<AreaDef>& made,
               std::vector<ExpectedArea>& expected_areas) {
  for (bool include : {false, true}) {
    AreaLine area = ParseAreaLine(line, include);
    AreaLine plain = PlainParseAreaLine(line, include);
    Check(area.Kind == plain.Kind);
    if (area.Kind != AcceptedLine && area.Kind != NoGroupLine) {
      continue;
    }
    Check(area.Group == plain.Group && area.Tag == plain.Tag &&
          area.Path == plain.Path && area.Description == plain.Description &&
          area.Squish == plain.Squish);
    // The fields view the line; tag and path are words, the description
    // is what stands between two quotes.
    Check(Within(area.Tag, line) && Within(area.Path, line));
    Check(!HasBlank(area.Tag) && !HasBlank(area.Path));
    if (area.Description) {
      std::string_view text = *area.Description;
      Check(text.data() > line.data() &&
            text.data() + text.size() < line.data() + line.size());
      Check(text.data()[-1] == '"' && text.data()[text.size()] == '"');
      Check(text.find('"') == std::string_view::npos);
    }

    // The record's group is the reader's to resolve; here the letter.
    ExpectedArea expected = Expect(area);
    AreaDef def = MakeAreaDef(area, expected.Group, texts);
    Check(Matches(def, expected, texts));
    made.push_back(def);
    expected_areas.push_back(expected);
  }
}

// A store whose first block has just the room one input can need. The
// program's first block is a megabyte, and taking one for every input costs
// more than all the parsing under AddressSanitizer.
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
  // Line by line as the reader delivers them, then all of it as one line.
  std::vector<ExactBytes> lines;
  for (std::string_view raw : SplitLines(input)) {
    lines.push_back(ExactCopy(raw));
  }
  lines.push_back(ExactCopy(input));

  // A line is parsed twice and each parse stored, each time at most three
  // texts of the line's length; the lines add up to the input, and the
  // whole input comes once more.
  TextStore texts = SmallStore(2 * 2 * 3 * size + 1);
  std::vector<AreaDef> made;
  std::vector<ExpectedArea> expected;
  for (const ExactBytes& line : lines) {
    CheckLine(View(line), texts, made, expected);
  }

  // The reader reuses its buffer for the next line: the records must not
  // lean on the line's bytes, and a later record must not overwrite an
  // earlier one.
  for (ExactBytes& line : lines) {
    std::memset(line.Data.get(), '#', line.Size);
  }
  for (size_t i = 0; i < made.size(); ++i) {
    Check(Matches(made[i], expected[i], texts));
  }
  return 0;
}
