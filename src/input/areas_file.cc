// Taking apart the lines of an areas file (AREAS.BBS).
#include "input/areas_file.h"

#include "input/words.h"

namespace {

// The text of |line| that counts: up to a ';', without the line feed.
std::string_view LineText(std::string_view line) {
  std::string_view text = line.substr(0, line.find(';'));
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  return text;
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) {
    ++at;
  }
  return at;
}

size_t SkipWord(std::string_view text, size_t at) {
  while (at < text.size() && !IsBlank(text[at])) {
    ++at;
  }
  return at;
}

}  // namespace

bool AreasFileLineHasText(std::string_view line) {
  return !LineText(line).empty();
}

AreaLine ParseAreasFileLine(std::string_view line, bool may_be_origin,
                            bool include_pass_through) {
  AreaLine result;
  std::string_view text = LineText(line);
  if (text.empty() ||
      (may_be_origin && text.find('!') != std::string_view::npos)) {
    return result;
  }
  bool pass_through = false;
  size_t at = SkipBlanks(text, 0);
  for (; at < text.size() && (text[at] == '#' || text[at] == '$');
       at = SkipBlanks(text, at + 1)) {
    if (text[at] == '#') {
      pass_through = true;
    } else {
      result.Squish = true;
    }
  }
  size_t path_end = SkipWord(text, at);
  std::string_view path = text.substr(at, path_end - at);
  size_t tag_start = SkipBlanks(text, path_end);
  size_t tag_end = SkipWord(text, tag_start);
  if (tag_start == tag_end) {
    return result;  // no tag: the tosser passes over it too
  }
  std::string_view rest = text.substr(tag_end);

  // The flag words, in their order: the last of "-$..." and "-f..."
  // decides the format.
  for (size_t word = SkipBlanks(rest, 0); word < rest.size();) {
    size_t end = SkipWord(rest, word);
    std::string_view flag = rest.substr(word, end - word);
    if (flag == "-0") {
      pass_through = true;
    } else if (flag.starts_with("-$")) {
      result.Squish = true;
    } else if (flag.starts_with("-f")) {
      result.Squish = false;
    }
    word = SkipBlanks(rest, end);
  }
  if (pass_through && !include_pass_through) {
    result.Kind = PassThroughLine;
    return result;
  }
  size_t group = rest.find("-$g");
  if (group == std::string_view::npos) {
    result.Kind = NoGroupLine;  // its fields still count for DefaultGroup
  } else {
    result.Kind = AcceptedLine;
    result.Group = group + 3 < rest.size() ? rest[group + 3] : '\0';
  }
  result.Tag = text.substr(tag_start, tag_end - tag_start);
  result.Path = path;
  if (rest.find("-$n") != std::string_view::npos) {
    result.Description = FirstQuotedText(rest);
  }
  return result;
}
