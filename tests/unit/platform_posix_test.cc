// The POSIX platform layer's files: locks, links, permissions, pipes and
// devices, and replacing a file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text_file_fixture.h"

namespace {

TEST_F(TextFileTest, LockedForWritingCannotBeRead) {
  PlatformReader reader;
  WriteRaw("locked", "x\n");
  int fd = open(Path("locked").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(PlatformOpenRead(Path("locked"), reader));
  EXPECT_EQ(reader.Refusal, ReadMissing);
  flock(fd, LOCK_UN);
  EXPECT_TRUE(PlatformOpenRead(Path("locked") + " \t", reader));
  PlatformCloseRead(reader);
  close(fd);
}

// Only regular files are read: a FIFO that nobody writes is refused at once
// instead of blocking the open, and an endless device is refused too.
TEST_F(TextFileTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(Path("fifo").c_str(), Path("link").c_str()), 0);
  for (std::string path : {Path("fifo"), Path("link"), std::string("/dev/zero"),
                           std::string("/dev/null")}) {
    PlatformReader reader;
    EXPECT_FALSE(PlatformOpenRead(path, reader)) << path;
    EXPECT_EQ(reader.Refusal, ReadNotRegular) << path;
    EXPECT_EQ(reader.Handle, kNoHandle) << path;
  }
}

// A file that is there but that the system will not open is told apart
// from a missing one, with the system's reason.
TEST_F(TextFileTest, RefusedOpenGivesTheReason) {
  WriteRaw("a", "x\n");
  ASSERT_EQ(symlink(Path("loop").c_str(), Path("loop").c_str()), 0);
  PlatformReader reader;
  EXPECT_FALSE(PlatformOpenRead(Path("loop"), reader));
  EXPECT_EQ(reader.Refusal, ReadCannotOpen);
  EXPECT_EQ(reader.Reason, std::strerror(ELOOP));
  // Out of descriptors, under a low limit for a moment.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) {
    held.push_back(fd);
  }
  bool opened = PlatformOpenRead(Path("a"), reader);
  for (int fd : held) {
    close(fd);
  }
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(opened);
  EXPECT_EQ(reader.Refusal, ReadCannotOpen);
  EXPECT_EQ(reader.Reason, std::strerror(EMFILE));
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

}  // namespace
