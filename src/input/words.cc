// Word scanning shared by the readers.
#include "input/words.h"

namespace {

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

std::string_view RestFrom(std::string_view text, int n) {
  size_t at = 0;
  size_t size = text.size();
  while (at < size && IsBlank(text[at])) {
    ++at;
  }
  // Each pass skips one word and the blanks after it: for "a  b c" and n = 2, a single pass moves
  // at from 0 to 3, leaving "b c". An n below 2 makes no pass.
  for (int word = 1; word < n && at < size; ++word) {
    while (at < size && !IsBlank(text[at])) {
      ++at;
    }
    while (at < size && IsBlank(text[at])) {
      ++at;
    }
  }
  // When the words run out, at equals size, which substr accepts, giving an empty view.
  return text.substr(at);
}

std::string_view WordAt(std::string_view text, int n) {
  std::string_view rest = RestFrom(text, n);
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) {
    ++end;
  }
  return rest.substr(0, end);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::uint64_t HashIgnoringCase(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up would sign-extend without the cast and flip the
    // upper hash bits too.
    hash ^= static_cast<unsigned char>(FoldAscii(c));
    hash *= 0x100000001b3;
  }
  return hash;
}
