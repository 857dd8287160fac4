// Feeds arbitrary bytes to the line parsers and checks what must always hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/config_file.h"
#include "input/squish_config.h"
#include "input/words.h"
#include "platform/text_mode.h"

namespace {

// Treats each input as one line for the word scanner, the config-line classifier and the area-line
// parser, then as a whole text for the decoder. Views the parsers return must lie inside the
// input, area results must equal those of a slower second parser, and decoding must equal a loop
// over the bytes. A failed condition aborts the process, which the fuzzer records as a crash.
void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool Within(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() &&
          part.data() + part.size() <= whole.data() + whole.size());
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The area-line rules the plain way, word by word and mark by mark, to hold
// the fast parser to.
AreaLine PlainParseAreaLine(std::string_view line, bool include) {
  AreaLine result;
  if (line.size() < 8 || !EqualIgnoringCase(line.substr(0, 8), "ECHOAREA")) {
    return result;
  }
  bool pass_through = false;
  for (int n = 1; !RestFrom(line, n).empty(); ++n) {
    std::string_view word = WordAt(line, n);
    // Words are split at spaces and tabs only, so the last word keeps the line feed and "-0\n" has
    // to count like "-0".
    pass_through = pass_through || word == "-0" || word == "-0\n";
    // Format flags count only after keyword, tag and path. The last one wins: "-$ -f" leaves
    // Squish false.
    if (n > 3 && StartsWith(word, "-$")) {
      result.Squish = true;
    } else if (n > 3 && StartsWith(word, "-f")) {
      result.Squish = false;
    }
  }
  // Tested before the group, so a pass-through line without "-$g" is a PassThroughLine, not a
  // NoGroupLine.
  if (pass_through && !include) {
    result.Kind = PassThroughLine;
    return result;
  }
  size_t group = line.find("-$g");
  if (group == std::string_view::npos) {
    result.Kind = NoGroupLine;
    return result;
  }
  result.Kind = AcceptedLine;
  // With "-$gF" at offset 20 the group is the character at 23; a line that ends right after "-$g"
  // gives NUL.
  result.Group = group + 3 < line.size() ? line[group + 3] : '\0';
  result.Tag = WordAt(line, 2);
  result.Path = WordAt(line, 3);
  size_t open = line.find('"');
  size_t close =
      open == std::string_view::npos ? open : line.find('"', open + 1);
  if (line.find("-$n") != std::string_view::npos &&
      close != std::string_view::npos) {
    // Quotes at 30 and 35 give the four characters from 31 on.
    result.Description = line.substr(open + 1, close - open - 1);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string_view line(bytes);

  for (int n = 1; n <= 4; ++n) {
    std::string_view word = WordAt(line, n);
    std::string_view rest = RestFrom(line, n);
    Check(Within(word, line) && Within(rest, line));
    Check(word.find_first_of(" \t") == std::string_view::npos);
    Check(rest.substr(0, word.size()) == word);
  }

  ConfigLine config = ClassifyConfigLine(line);
  if (!config.Ignored) {
    Check(Within(config.Text, line) && Within(config.Keyword, line) &&
          Within(config.Value, line));
  }

  TextStore texts;
  for (bool include : {false, true}) {
    AreaLine area = ParseAreaLine(line, include);
    AreaLine plain = PlainParseAreaLine(line, include);
    Check(area.Kind == plain.Kind);
    // For a line that is not accepted only the kind has to agree; its other fields are not
    // compared.
    if (area.Kind != AcceptedLine) {
      continue;
    }
    Check(area.Group == plain.Group && area.Tag == plain.Tag &&
          area.Path == plain.Path && area.Description == plain.Description &&
          area.Squish == plain.Squish);
    AreaDef def = MakeAreaDef(area, texts);
    Check(def.Tag.size() == area.Tag.size() &&
          def.Name.size() == def.Tag.size());
    for (size_t i = 0; i < area.Tag.size(); ++i) {
      char c = area.Tag[i];
      // Only a to z are raised: the tag "net.chat" must give Tag "NET.CHAT" and Name "NET_CHAT".
      char upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      Check(def.Tag[i] == upper && def.Name[i] == (upper == '.' ? '_' : upper));
    }
    Check(def.Path == area.Path && def.Description == area.Description);
  }

  // Decoding in place matches the plain definition of text mode.
  std::string expected;
  for (size_t i = 0; i < size; ++i) {
    // "a\r\n\x1a" becomes "a\n": the CR goes because an LF follows, the Ctrl-Z because it is the
    // last byte. Elsewhere both stay.
    bool crlf = bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n';
    bool final_ctrl_z = bytes[i] == '\x1a' && i + 1 == size;
    if (!crlf && !final_ctrl_z) {
      expected += bytes[i];
    }
  }
  std::string text = bytes;
  DecodedSpan span = DecodeText(text.data(), 0, text.size(), true);
  // The last argument says that no more bytes follow, so nothing may be held back.
  Check(span.Ready == span.End);
  Check(std::string_view(text.data(), span.Ready) == expected);
  return 0;
}
