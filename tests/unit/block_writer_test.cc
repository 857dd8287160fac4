// The CTL text handed block by block to the writer thread.
#include "output/block_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "text_file_fixture.h"

namespace {

// The writer thread, as the program starts it first thing.
class BlockWriterTest : public TextFileTest {
 protected:
  void SetUp() override {
    TextFileTest::SetUp();
    PlatformStartThreads();
  }
};

// Blocks of every size, small ones that the platform buffers and large ones
// that it writes at once, reach the file whole and in order, though the
// two blocks are refilled while the thread writes.
TEST_F(BlockWriterTest, BlocksArriveInOrder) {
  PlatformWriter file;
  ASSERT_TRUE(PlatformCreateFile(Path("OUT.CTL"), file));
  BlockWriter writer;
  StartBlockWriter(writer, file, 1 << 12);
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    std::string& block = ComposedBlock(writer);
    EXPECT_TRUE(block.empty());
    size_t size = static_cast<size_t>(i * 7919 % 20000);
    for (size_t at = 0; at < size; at += 10) {
      block += "block " + std::to_string(i % 1000) + "\n";
    }
    expected += block;
    HandOverBlock(writer);
  }
  EXPECT_TRUE(StopBlockWriter(writer));
  EXPECT_TRUE(StopBlockWriter(writer));  // a second stop waits for nothing
  ASSERT_TRUE(PlatformCloseWrite(file));
  EXPECT_EQ(ReadRaw("OUT.CTL"), NativeText(expected));
}

// A writer stopped before it was handed anything leaves an empty file.
TEST_F(BlockWriterTest, StoppedAtOnce) {
  PlatformWriter file;
  ASSERT_TRUE(PlatformCreateFile(Path("OUT.CTL"), file));
  BlockWriter writer;
  StartBlockWriter(writer, file, 1 << 12);
  EXPECT_TRUE(StopBlockWriter(writer));
  ASSERT_TRUE(PlatformCloseWrite(file));
  EXPECT_EQ(ReadRaw("OUT.CTL"), "");
}

}  // namespace
