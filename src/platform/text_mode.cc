// Text-mode conversions of the file and console streams.
#include "platform/text_mode.h"

#include <algorithm>
#include <cstring>

namespace {

// Translates between stored bytes and text whose lines end in LF. Decoding shrinks a buffer in
// place and may hold back its last byte, encoding widens each LF, and the matcher compares text
// with raw bytes without building the encoded form. No state is kept between calls, so the caller
// carries the held-back byte and the kind of line ends from one call to the next.
constexpr char kCtrlZ = 0x1A;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

}  // namespace

DecodedSpan DecodeText(char* data, size_t begin, size_t end, bool at_eof,
                       bool old_mac) {
  // The write position never passes the read position, so no unread byte is overwritten: in
  // "a\r\nb" the run "\nb" moves one place forward over the CR, giving "a\nb".
  size_t write = begin;
  size_t read = begin;
  while (read < end) {
    const void* cr = std::memchr(data + read, '\r', end - read);
    size_t stop = cr ? static_cast<const char*>(cr) - data : end;
    if (write != read) {
      std::memmove(data + write, data + read, stop - read);
    }
    write += stop - read;
    read = stop;
    if (!cr) {
      break;
    }
    if (read + 1 == end && !at_eof) {
      // Whether this CR ends a line depends on the next read.
      data[write] = '\r';
      return {write, write + 1};
    }
    if (read + 1 < end && data[read + 1] == '\n') {
      ++read;  // the LF is copied with the next run
      continue;
    }
    data[write++] = old_mac ? '\n' : '\r';
    ++read;
  }
  // An empty range must not look at the byte before |begin|, which belongs to text already
  // decoded. A Ctrl-Z with more bytes after it stays as data.
  if (write > begin && data[write - 1] == kCtrlZ) {
    return at_eof ? DecodedSpan{write - 1, write - 1}
                  : DecodedSpan{write - 1, write};
  }
  return {write, write};
}

LineEnds FindLineEnds(const char* data, size_t begin, size_t end, bool at_eof) {
  for (size_t i = begin; i < end; ++i) {
    if (data[i] == '\n') {
      return LineEndsLf;
    }
    if (data[i] == '\r') {
      if (i + 1 < end) {
        return data[i + 1] == '\n' ? LineEndsLf : LineEndsCr;
      }
      return at_eof ? LineEndsCr : LineEndsUnknown;
    }
  }
  return LineEndsUnknown;
}

void AppendEncodedText(std::string& out, std::string_view text) {
  while (!text.empty()) {
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      out.append(text);
      return;
    }
    out.append(text.data(), lf);
    out.append("\r\n", 2);
    text.remove_prefix(lf + 1);
  }
}

EncodedMatch MatchEncodedText(std::string_view text, std::string_view raw,
                              bool crlf) {
  if (!crlf) {
    size_t n = std::min(text.size(), raw.size());
    return {n, n, std::memcmp(text.data(), raw.data(), n) == 0};
  }
  size_t t = 0;
  size_t r = 0;
  while (t < text.size()) {
    size_t lf = text.find('\n', t);
    size_t stop = lf == std::string_view::npos ? text.size() : lf;
    size_t n = std::min(stop - t, raw.size() - r);
    if (std::memcmp(text.data() + t, raw.data() + r, n) != 0) {
      return {t, r, false};
    }
    t += n;
    r += n;
    if (t < stop || t == text.size()) {
      break;  // the raw bytes, or the text, have ended
    }
    // Text "a\nb" against raw "a\r" gives the counts 1 and 1 and a match: the LF counts as used
    // only once both its bytes are there, so the next comparison must start at the CR again.
    if (raw.size() - r < 2) {
      // A CR alone may yet be followed by its LF.
      return {t, r, raw.size() == r || raw[r] == '\r'};
    }
    if (raw[r] != '\r' || raw[r + 1] != '\n') {
      return {t, r, false};
    }
    t += 1;
    r += 2;
  }
  return {t, r, true};
}

std::string_view TrimFileName(std::string_view name) {
  // A name of nothing but white space comes back empty.
  while (!name.empty() && IsWhiteSpace(name.back())) {
    name.remove_suffix(1);
  }
  return name;
}
