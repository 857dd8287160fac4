// Text-mode files: CR LF in and out, a final Ctrl-Z, NUL bytes, reads of at
// most 2,047 characters, locks, and whole-file replacement.
#include "platform/text_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

std::string Decode(std::string data, bool at_eof) {
  DecodedSpan span = DecodeText(data.data(), 0, data.size(), at_eof);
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
}

TEST(TextModeTest, EncodeAndTrim) {
  std::string out = "x";
  AppendEncodedText(out, "a\nb\n\nc\r");
  EXPECT_EQ(out, "xa\r\nb\r\n\r\nc\r");
  EXPECT_EQ(TrimFileName("Echo.Ctl \t\r\n"), "Echo.Ctl");
  EXPECT_EQ(TrimFileName(" a b "), " a b");
  EXPECT_EQ(TrimFileName(" \t"), "");
}

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("velkorn_text_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  void WriteRaw(const std::string& name, const std::string& data) {
    std::ofstream(Path(name), std::ios::binary) << data;
  }

  std::string ReadRaw(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> ReadLines(const std::string& name,
                                     size_t buffer_size) {
    PlatformReader reader;
    EXPECT_TRUE(PlatformOpenRead(Path(name), reader, buffer_size));
    std::vector<std::string> lines;
    std::string_view line;
    while (PlatformReadLine(reader, line)) {
      lines.emplace_back(line);
    }
    PlatformCloseRead(reader);
    return lines;
  }

  fs::path dir_;
};

// What the reader must deliver, the slow and obvious way.
std::vector<std::string> ExpectedLines(const std::string& raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      continue;
    }
    if (raw[i] == '\x1a' && i + 1 == raw.size()) {
      continue;
    }
    text += raw[i];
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
      {"a\rb\n", {"a\rb\n"}},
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

TEST_F(TextFileTest, OpenReadFailures) {
  PlatformReader reader;
  EXPECT_FALSE(PlatformOpenRead(Path("missing"), reader));
  fs::create_directory(Path("dir"));
  EXPECT_FALSE(PlatformOpenRead(Path("dir"), reader));

  WriteRaw("locked", "x\n");
  int fd = open(Path("locked").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(PlatformOpenRead(Path("locked"), reader));
  flock(fd, LOCK_UN);
  EXPECT_TRUE(PlatformOpenRead(Path("locked") + " \t", reader));
  PlatformCloseRead(reader);
  close(fd);
}

TEST_F(TextFileTest, CreateReplacesWholeFile) {
  WriteRaw("out.ctl", "old content that is longer than the new one\r\n");
  chmod(Path("out.ctl").c_str(), 0640);
  PlatformWriter writer;
  ASSERT_TRUE(PlatformCreateFile(Path("out.ctl") + "  ", writer));
  PlatformWrite(writer, "one\ntwo\n");
  // Until closed, the old file stays whole.
  EXPECT_EQ(ReadRaw("out.ctl"),
            "old content that is longer than the new one\r\n");
  ASSERT_TRUE(PlatformCloseWrite(writer));
  EXPECT_EQ(ReadRaw("out.ctl"), "one\ntwo\n");
  EXPECT_EQ(
      fs::status(Path("out.ctl")).permissions() & fs::perms::all,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The stand-in is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);

  // A link keeps pointing at the file, which gets the new content.
  fs::create_symlink(Path("out.ctl"), Path("link.ctl"));
  ASSERT_TRUE(PlatformCreateFile(Path("link.ctl"), writer));
  PlatformWrite(writer, "three\n");
  ASSERT_TRUE(PlatformCloseWrite(writer));
  EXPECT_TRUE(fs::is_symlink(Path("link.ctl")));
  EXPECT_EQ(ReadRaw("out.ctl"), "three\n");
}

TEST_F(TextFileTest, NewFileAppearsOnlyWhenComplete) {
  mode_t old_mask = umask(027);
  PlatformWriter writer;
  ASSERT_TRUE(PlatformCreateFile(Path("new.ctl"), writer));
  PlatformWrite(writer, "one\n");
  EXPECT_FALSE(fs::exists(Path("new.ctl")));
  ASSERT_TRUE(PlatformCloseWrite(writer));
  umask(old_mask);
  EXPECT_EQ(ReadRaw("new.ctl"), "one\n");
  // As creating it directly would have made it.
  EXPECT_EQ(
      fs::status(Path("new.ctl")).permissions() & fs::perms::all,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A dangling link gets its file.
  fs::create_symlink("target.ctl", Path("dangling.ctl"));
  ASSERT_TRUE(PlatformCreateFile(Path("dangling.ctl"), writer));
  PlatformWrite(writer, "two\n");
  ASSERT_TRUE(PlatformCloseWrite(writer));
  EXPECT_TRUE(fs::is_symlink(Path("dangling.ctl")));
  EXPECT_EQ(ReadRaw("target.ctl"), "two\n");
}

TEST_F(TextFileTest, UnfinishedFileIsRemoved) {
  WriteRaw("out.ctl", "old\r\n");
  PlatformWriter writer;
  ASSERT_TRUE(PlatformCreateFile(Path("out.ctl"), writer));
  PlatformWrite(writer, std::string(3 << 20, 'x'));  // partly on disk
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);
  PlatformRemoveUnfinished();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
  EXPECT_EQ(ReadRaw("out.ctl"), "old\r\n");
  PlatformRemoveUnfinished();  // nothing left to do
  EXPECT_EQ(ReadRaw("out.ctl"), "old\r\n");
  // The run would end here; the test closes what it still holds.
  close(static_cast<int>(writer.Handle));
  close(static_cast<int>(writer.Target));
}

TEST_F(TextFileTest, DevicesAndPipesAreWrittenAsTheyAre) {
  PlatformWriter writer;
  ASSERT_TRUE(PlatformCreateFile("/dev/null", writer));
  PlatformWrite(writer, "gone\n");
  ASSERT_TRUE(PlatformCloseWrite(writer));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A pipe nobody reads is an error, not a wait.
  ASSERT_EQ(mkfifo(Path("pipe.ctl").c_str(), 0600), 0);
  EXPECT_FALSE(PlatformCreateFile(Path("pipe.ctl"), writer));
  int reader = open(Path("pipe.ctl").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(PlatformCreateFile(Path("pipe.ctl"), writer));
  PlatformWrite(writer, "one\n");
  ASSERT_TRUE(PlatformCloseWrite(writer));
  char bytes[16] = {};
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "one\n");
  close(reader);
  EXPECT_TRUE(fs::is_fifo(Path("pipe.ctl")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

TEST_F(TextFileTest, CreateFailures) {
  PlatformWriter writer;
  EXPECT_FALSE(PlatformCreateFile(Path("no/such/dir.ctl"), writer));
  fs::create_directory(Path("isdir"));
  EXPECT_FALSE(PlatformCreateFile(Path("isdir"), writer));

  WriteRaw("busy.ctl", "keep\n");
  int fd = open(Path("busy.ctl").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_SH), 0);
  EXPECT_FALSE(PlatformCreateFile(Path("busy.ctl"), writer));
  close(fd);
  EXPECT_EQ(ReadRaw("busy.ctl"), "keep\n");
}

TEST_F(TextFileTest, AppendDropsFinalCtrlZ) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      // An older log in CR LF keeps its bytes; new entries are native.
      {"", "new\n"},
      {"old\r\n\x1a", "old\r\nnew\n"},
      {"old\x1a\x1a", "old\x1anew\n"},
      {"old\x1a\r\n", "old\x1a\r\nnew\n"},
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
