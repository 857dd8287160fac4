// The CTL text written by a second thread.
#include "output/block_writer.h"

void StartBlockWriter(BlockWriter& writer, PlatformWriter& file,
                      size_t block_size) {
  writer.File = &file;
  for (std::string& block : writer.Blocks) {
    block.reserve(block_size + block_size / 4);
  }
}

void HandOverBlock(BlockWriter& writer) {
  // Returns once the block handed before is written: the other block is
  // free to be composed again.
  PlatformWriteBehind(*writer.File, writer.Blocks[writer.Composing]);
  writer.Composing ^= 1;
  writer.Blocks[writer.Composing].clear();
}

bool StopBlockWriter(BlockWriter&) {
  return PlatformWaitWrittenBehind();
}
