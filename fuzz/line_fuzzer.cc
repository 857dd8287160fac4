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
    if (area.Kind != AcceptedLine) {
      continue;
    }
    Check(Within(area.Tag, line) && Within(area.Path, line));
    Check(!area.Description || Within(*area.Description, line));
    AreaDef def = MakeAreaDef(area, texts);
    Check(def.Tag.size() == area.Tag.size() &&
          def.Name.size() == def.Tag.size());
    Check(def.Tag.find_first_of("abcdefghijklmnopqrstuvwxyz") ==
          std::string_view::npos);
    Check(def.Name.find('.') == std::string_view::npos);
  }

  // Decoding in place matches the plain definition of text mode.
  std::string expected;
  for (size_t i = 0; i < size; ++i) {
    bool crlf = bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n';
    bool final_ctrl_z = bytes[i] == '\x1a' && i + 1 == size;
    if (!crlf && !final_ctrl_z) {
      expected += bytes[i];
    }
  }
  std::string text = bytes;
  DecodedSpan span = DecodeText(text.data(), 0, text.size(), true);
  Check(span.Ready == span.End);
  Check(std::string_view(text.data(), span.Ready) == expected);
  return 0;
}
