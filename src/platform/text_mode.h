// Text-mode conversions of the file and console streams, as pure functions.
#ifndef VELKORN_PLATFORM_TEXT_MODE_H_
#define VELKORN_PLATFORM_TEXT_MODE_H_

#include <cstddef>
#include <string>
#include <string_view>

// The longest piece of a line that one read delivers.
constexpr size_t kMaxLineRead = 2047;

// Where a text's lines end: decided by its first line end.
enum LineEnds {
  LineEndsUnknown,  // no line end seen yet
  LineEndsLf,       // LF or CR LF; a lone CR is an ordinary character
  LineEndsCr        // old Macintosh text: every CR ends a line too
};

struct DecodedSpan {
  size_t Ready;  // data[begin, Ready) is decoded text
  size_t End;    // data[Ready, End) is held back until more is known
};

// Decodes data[begin, end) in place: CR LF becomes LF, a lone CR stays (in
// |old_mac| text it becomes LF), and a Ctrl-Z that is the last byte of the
// input is dropped. Unless |at_eof|, a final CR or Ctrl-Z is held back,
// because the next byte decides its fate; the caller passes it in again at
// the start of the next range.
DecodedSpan DecodeText(char* data, size_t begin, size_t end, bool at_eof,
                       bool old_mac = false);

// Where the first line end of data[begin, end) tells the text's line ends:
// LF or CR LF, or a lone CR (old Macintosh text). Unknown when the range has
// no line end, or ends with a CR whose next byte is still to come (unless
// |at_eof|).
LineEnds FindLineEnds(const char* data, size_t begin, size_t end, bool at_eof);

// Appends |text| to |out| with every LF written as CR LF.
void AppendEncodedText(std::string& out, std::string_view text);

// How much of |text|, written with every LF as CR LF where |crlf|, matches
// the bytes |raw|: the comparison stops where either ends.
struct EncodedMatch {
  size_t TextUsed;
  size_t RawUsed;
  bool Same;  // false: a byte differs; the counts then mean nothing
};
EncodedMatch MatchEncodedText(std::string_view text, std::string_view raw,
                              bool crlf);

// Cuts the white space that a file name may carry at its end.
std::string_view TrimFileName(std::string_view name);

#endif  // VELKORN_PLATFORM_TEXT_MODE_H_
