// Holds the text-mode conversions to their plain definitions: decoding in one
// piece and in the pieces that reads deliver, encoding, and the trimming of
// file names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/text_mode.h"

namespace {

constexpr char kCtrlZ = '\x1a';

// Text mode the plain way: every CR LF becomes LF, and a Ctrl-Z that is the
// last byte goes; in old Macintosh text a lone CR becomes LF too.
std::string PlainDecode(std::string_view raw, bool old_mac) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
    bool final_ctrl_z = raw[i] == kCtrlZ && i + 1 == raw.size();
    if (!crlf && !final_ctrl_z) {
      text += old_mac && raw[i] == '\r' ? '\n' : raw[i];
    }
  }
  return text;
}

// The first line end decides: a lone CR makes old Macintosh text.
LineEnds PlainLineEnds(std::string_view raw) {
  size_t first = raw.find_first_of("\r\n");
  if (first == std::string_view::npos) {
    return LineEndsUnknown;
  }
  return raw.substr(first).starts_with("\r") &&
                 !raw.substr(first).starts_with("\r\n")
             ? LineEndsCr
             : LineEndsLf;
}

void CheckDecodeWhole(std::string_view raw, const std::string& expected,
                      bool old_mac) {
  ExactBytes bytes = ExactCopy(raw);
  DecodedSpan span = DecodeText(bytes.Data.get(), 0, bytes.Size, true, old_mac);
  Check(span.Ready == span.End && span.End <= bytes.Size);
  Check(std::string_view(bytes.Data.get(), span.Ready) == expected);
}

// The size of the |count|-th read: |fixed| bytes, or, with |fixed| zero, 1
// to 8 bytes as the input's bytes taken from its end say. That way the
// fuzzer moves the cuts around the CRs, LFs and Ctrl-Zs, while no cut
// depends on the byte it falls next to.
size_t ReadSize(std::string_view raw, size_t fixed, size_t count) {
  if (fixed != 0) {
    return fixed;
  }
  unsigned char control = raw[raw.size() - 1 - count % raw.size()];
  return 1 + control % 8;
}

// Decodes |raw| the way the reader does: each read appends its bytes after
// what was held back, and only the end of the file settles the last byte.
void CheckDecodeInReads(std::string_view raw, const std::string& expected,
                        size_t fixed, bool old_mac) {
  // Decoding never makes the text longer, so the raw size is room enough.
  ExactBytes buffer = ExactCopy(raw);
  std::memset(buffer.Data.get(), 0, buffer.Size);
  char* data = buffer.Data.get();
  size_t ready = 0;
  size_t end = 0;
  size_t at = 0;
  for (size_t count = 0; at < raw.size(); ++count) {
    size_t length = std::min(ReadSize(raw, fixed, count), raw.size() - at);
    Check(end + length <= buffer.Size);
    std::memcpy(data + end, raw.data() + at, length);
    at += length;
    end += length;
    DecodedSpan span = DecodeText(data, ready, end, false, old_mac);
    Check(ready <= span.Ready && span.Ready <= span.End && span.End <= end);
    // At most the last byte waits, and only a CR or a Ctrl-Z.
    Check(span.End - span.Ready <= 1);
    if (span.End > span.Ready) {
      Check(data[span.Ready] == '\r' || data[span.Ready] == kCtrlZ);
    }
    // Decoded text is final: it must already agree with the whole.
    Check(span.Ready <= expected.size() &&
          std::memcmp(data + ready, expected.data() + ready,
                      span.Ready - ready) == 0);
    ready = span.Ready;
    end = span.End;
  }
  DecodedSpan span = DecodeText(data, ready, end, true, old_mac);
  Check(span.Ready == span.End);
  Check(std::string_view(data, span.Ready) == expected);
}

// The line ends found in reads of any size, as the reader looks for them:
// from the first unsettled byte, until they are known.
void CheckLineEnds(std::string_view raw) {
  LineEnds whole = PlainLineEnds(raw);
  Check(FindLineEnds(raw.data(), 0, raw.size(), true) == whole);
  // Past the first line end every prefix knows; a few hundred cover it.
  for (size_t at = 1; at <= std::min<size_t>(raw.size(), 256); ++at) {
    LineEnds part = FindLineEnds(raw.data(), 0, at, false);
    Check(part == LineEndsUnknown || part == whole);
  }
}

void CheckEncode(std::string_view text) {
  std::string out = "%";
  AppendEncodedText(out, text);
  std::string expected = "%";
  for (char c : text) {
    expected += c == '\n' ? "\r\n" : std::string(1, c);
  }
  Check(out == expected);
  // What is written reads back as it was, but for a final Ctrl-Z.
  std::string_view encoded = std::string_view(out).substr(1);
  std::string_view original = text;
  if (!original.empty() && original.back() == kCtrlZ) {
    original.remove_suffix(1);
  }
  ExactBytes bytes = ExactCopy(encoded);
  DecodedSpan span = DecodeText(bytes.Data.get(), 0, bytes.Size, true);
  Check(std::string_view(bytes.Data.get(), span.Ready) == original);
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

void CheckTrim(std::string_view name) {
  std::string_view trimmed = TrimFileName(name);
  Check(trimmed.size() <= name.size());
  Check(trimmed.empty() || trimmed.data() == name.data());
  Check(trimmed.empty() || !IsWhiteSpace(trimmed.back()));
  for (char c : name.substr(trimmed.size())) {
    Check(IsWhiteSpace(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (bool old_mac : {false, true}) {
    std::string expected = PlainDecode(raw, old_mac);
    CheckDecodeWhole(raw, expected, old_mac);
    for (size_t fixed : {0, 1, 2, 3}) {
      CheckDecodeInReads(raw, expected, fixed, old_mac);
    }
  }
  CheckLineEnds(raw);
  CheckEncode(raw);
  ExactBytes name = ExactCopy(raw);
  CheckTrim(View(name));
  return 0;
}
