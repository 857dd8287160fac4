// Text-mode files: CR LF in and out, a final Ctrl-Z, NUL bytes, and reads of
// at most 2,047 characters, on any system.
#include "platform/text_mode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/read_some.h"
#include "text_file_fixture.h"

namespace {

std::string Decode(std::string data, bool at_eof, bool old_mac = false) {
  DecodedSpan span = DecodeText(data.data(), 0, data.size(), at_eof, old_mac);
  return data.substr(0, span.Ready) + "|" +
         data.substr(span.Ready, span.End - span.Ready);
}

TEST(TextModeTest, DecodeText) {
  const struct {
    std::string raw;
    bool at_eof;
    std::string expected;  // decoded "|" held back
  } cases[] = {
      {"a\r\nb\r\n", true, "a\nb\n|"},
      {"a\rb\r\r\n", true, "a\rb\r\n|"},
      {"a\r", false, "a|\r"},
      {"a\r", true, "a\r|"},
      {"a\x1a", false, "a|\x1a"},
      {"a\x1a", true, "a|"},
      {"\x1a\x1a", true, "\x1a|"},
      {"a\x1a"
       "b",
       true,
       "a\x1a"
       "b|"},
      {"\r\x1a", true, "\r|"},
      {std::string("a\0\r\nb", 5), true, std::string("a\0\nb|", 5)},
      {"", true, "|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.raw, c.at_eof), c.expected) << c.raw;
  }
  // Old Macintosh text: every CR ends a line, and CR LF is still one end.
  EXPECT_EQ(Decode("a\rb\r\nc\r\x1a", true, true), "a\nb\nc\n|");
  EXPECT_EQ(Decode("a\r", false, true), "a|\r");
  EXPECT_EQ(Decode("a\r", true, true), "a\n|");
}

TEST(TextModeTest, FindLineEnds) {
  const struct {
    std::string raw;
    bool at_eof;
    LineEnds expected;
  } cases[] = {
      {"abc", true, LineEndsUnknown},
      {"a\nb\rc", true, LineEndsLf},
      {"a\r\nb\rc", true, LineEndsLf},
      {"a\rb\r\n", true, LineEndsCr},
      {"a\r\x1a", true, LineEndsCr},
      {"a\r", false, LineEndsUnknown},  // the next byte decides
      {"a\r", true, LineEndsCr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindLineEnds(c.raw.data(), 0, c.raw.size(), c.at_eof), c.expected)
        << c.raw;
  }
}

TEST(TextModeTest, EncodeAndTrim) {
  std::string out = "x";
  AppendEncodedText(out, "a\nb\n\nc\r");
  EXPECT_EQ(out, "xa\r\nb\r\n\r\nc\r");
  EXPECT_EQ(TrimFileName("Echo.Ctl \t\r\n"), "Echo.Ctl");
  EXPECT_EQ(TrimFileName(" a b "), " a b");
  EXPECT_EQ(TrimFileName(" \t"), "");
}

// What the reader must deliver, the slow and obvious way.
std::vector<std::string> ExpectedLines(std::string raw) {
  if (raw.starts_with("\xef\xbb\xbf")) {
    raw.erase(0, 3);
  }
  size_t first_end = raw.find_first_of("\r\n");
  bool old_mac = first_end != std::string::npos && raw[first_end] == '\r' &&
                 raw.compare(first_end, 2, "\r\n") != 0;
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      continue;
    }
    if (raw[i] == '\x1a' && i + 1 == raw.size()) {
      continue;
    }
    text += old_mac && raw[i] == '\r' ? '\n' : raw[i];
  }
  std::vector<std::string> lines;
  std::string piece;
  for (char c : text) {
    piece += c;
    if (c == '\n' || piece.size() == kMaxLineRead) {
      lines.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) {
    lines.push_back(piece);
  }
  for (std::string& line : lines) {
    line = line.substr(0, line.find('\0'));
  }
  return lines;
}

TEST_F(TextFileTest, ReadLinesMatchesPlainDecoding) {
  std::mt19937 random(20261216);
  // Few line feeds make long lines that arrive in pieces; CRs and Ctrl-Zs
  // land on every buffer boundary sooner or later.
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\x1a', '\0', '\xfe'};
  for (int round = 0; round < 40; ++round) {
    int lf_weight = round % 4 == 0 ? 0 : 1 + round % 7;
    std::discrete_distribution<int> pick(
        {40.0, 20.0, 10.0, 6.0, double(lf_weight), 2.0, 1.0, 1.0});
    std::string raw(3000 + random() % 40000, ' ');
    for (char& c : raw) {
      c = alphabet[pick(random)];
    }
    if (round % 3 == 0) {
      raw += '\x1a';
    } else if (round % 3 == 1) {
      raw += '\r';
    }
    // A mark before text of either line-end form.
    if (round % 5 == 1) {
      raw.insert(0, "\xef\xbb\xbf");
    }
    WriteRaw("in.txt", raw);
    for (size_t buffer : {size_t{1}, size_t{8193}, size_t{12345}}) {
      EXPECT_EQ(ReadLines("in.txt", buffer), ExpectedLines(raw))
          << "round " << round << " buffer " << buffer;
    }
  }
}

TEST_F(TextFileTest, ReadEdgeCases) {
  const struct {
    std::string raw;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\x1a", {}},
      {"a\r\nb", {"a\n", "b"}},
      {"x\na\rb\n", {"x\n", "a\rb\n"}},
      {"x\r\na\rb\n", {"x\n", "a\rb\n"}},
      // The first line end a lone CR: old Macintosh text.
      {"a\rb\r", {"a\n", "b\n"}},
      {"a\rb\nc\r\nd\r\x1a", {"a\n", "b\n", "c\n", "d\n"}},
      // Decided across reads: the CR is the first read's last byte.
      {std::string(8191, 'x') + "\rb\rc",
       {std::string(2047, 'x'), std::string(2047, 'x'), std::string(2047, 'x'),
        std::string(2047, 'x'), "xxx\n", "b\n", "c"}},
      {std::string(8191, 'x') + "\r\nb\rc",
       {std::string(2047, 'x'), std::string(2047, 'x'), std::string(2047, 'x'),
        std::string(2047, 'x'), "xxx\n", "b\rc"}},
      // Exactly one UTF-8 mark is skipped, and only at the start.
      {"\xef\xbb\xbf", {}},
      {"\xef\xbb\xbfset a=b\n", {"set a=b\n"}},
      {"\xef\xbb\xbf\xef\xbb\xbf\n", {"\xef\xbb\xbf\n"}},
      {"\xef\xbb\xbf\ra\r", {"\n", "a\n"}},
      {"\xef\xbbx\n", {"\xef\xbbx\n"}},
      {"a\n\xef\xbb\xbf\n", {"a\n", "\xef\xbb\xbf\n"}},
      {"\xff", {"\xff"}},
      {"\xfe\xfe", {"\xfe\xfe"}},
      {"a\n\x1a", {"a\n"}},
      {"a\n\x1a\x1a", {"a\n", "\x1a"}},
      {std::string("ab\0cd\nx\n", 8), {"ab", "x\n"}},
      {std::string(2047, 'x') + "\r\n", {std::string(2047, 'x'), "\n"}},
      {std::string(2046, 'x') + "\r\n", {std::string(2046, 'x') + "\n"}},
      {std::string(5000, 'y'),
       {std::string(2047, 'y'), std::string(2047, 'y'), std::string(906, 'y')}},
  };
  for (const auto& c : cases) {
    WriteRaw("edge.txt", c.raw);
    EXPECT_EQ(ReadLines("edge.txt", 8192), c.lines) << c.raw.size();
  }
}

// Whole lines however long: pieces joined, never cut; a NUL ends the text
// and the rest of its line is dropped.
TEST_F(TextFileTest, ReadLongLines) {
  const struct {
    std::string raw;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb", {"a\n", "b"}},
      {std::string(5000, 'y') + "\r\nz", {std::string(5000, 'y') + "\n", "z"}},
      {std::string(2047, 'x') + "\r\n", {std::string(2047, 'x') + "\n"}},
      {std::string(4094, 'x'), {std::string(4094, 'x')}},
      {std::string(3000, 'x') + std::string("\0", 1) + std::string(3000, 'y') +
           "\nz\n",
       {std::string(3000, 'x'), "z\n"}},
  };
  for (const auto& c : cases) {
    WriteRaw("long.txt", c.raw);
    PlatformReader reader;
    ASSERT_TRUE(PlatformOpenRead(Path("long.txt"), reader, 8192));
    std::vector<std::string> lines;
    std::string room;
    std::string_view line;
    while (PlatformReadLongLine(reader, room, line)) {
      lines.emplace_back(line);
    }
    EXPECT_FALSE(reader.Failed);
    PlatformCloseRead(reader);
    EXPECT_EQ(lines, c.lines) << c.raw.size();
  }
}

TEST_F(TextFileTest, OpenReadFailures) {
  fs::create_directory(Path("dir"));
  WriteRaw("name", "x\n");
  WriteRaw("utf16le", "\xff\xfeS\0q\0");
  WriteRaw("utf16be", "\xfe\xff\0S\0q");
  WriteRaw("mark only", "\xff\xfe");
  const struct {
    std::string path;
    ReadRefusal refusal;
  } cases[] = {
      {Path("missing"), ReadMissing},    {Path("missing/below"), ReadMissing},
      {Path("name/below"), ReadMissing}, {Path("dir"), ReadNotRegular},
      {Path("utf16le"), ReadUtf16},      {Path("utf16be"), ReadUtf16},
      {Path("mark only"), ReadUtf16},    {Path("name") + " \t", ReadOpened},
  };
  for (const auto& c : cases) {
    PlatformReader reader;
    EXPECT_EQ(PlatformOpenRead(c.path, reader), c.refusal == ReadOpened)
        << c.path;
    EXPECT_EQ(reader.Refusal, c.refusal) << c.path;
    EXPECT_TRUE(reader.Reason.empty()) << c.path;
    if (c.refusal == ReadOpened) {
      std::string_view line;
      EXPECT_TRUE(PlatformReadLine(reader, line));
      EXPECT_EQ(line, "x\n");
    } else {
      EXPECT_EQ(reader.Handle, kNoHandle) << c.path;
    }
    PlatformCloseRead(reader);
  }
}

// The buffer is the file's size, within its bounds: many small open files
// stay cheap, a large one is read in pieces of the wanted size.
TEST(TextReaderTest, BufferSize) {
  EXPECT_EQ(PlatformReadBufferSize(0, 65536, 8192), 8192u);
  EXPECT_EQ(PlatformReadBufferSize(20000, 65536, 8192), 20001u);
  EXPECT_EQ(PlatformReadBufferSize(1 << 30, 65536, 8192), 65536u);
  EXPECT_EQ(PlatformReadBufferSize(1 << 30, 1, 8192), 8192u);
}

TEST_F(TextFileTest, AppendDropsFinalCtrlZ) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      // An older log in CR LF keeps its bytes; new entries are native.
      {"", NativeText("new\n")},
      {"old\r\n\x1a", "old\r\n" + NativeText("new\n")},
      {"old\x1a\x1a", "old\x1a" + NativeText("new\n")},
      {"old\x1a\r\n", "old\x1a\r\n" + NativeText("new\n")},
  };
  for (const auto& c : cases) {
    fs::remove(Path("log"));
    if (!c.before.empty()) {
      WriteRaw("log", c.before);
    }
    PlatformWriter writer;
    ASSERT_TRUE(PlatformOpenAppend(Path("log"), writer));
    PlatformWrite(writer, "new\n");
    ASSERT_TRUE(PlatformCloseWrite(writer));
    EXPECT_EQ(ReadRaw("log"), c.after) << c.before;
  }
}

}  // namespace
