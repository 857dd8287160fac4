// The CTL text in blocks: one is composed while the one before is written.
#ifndef VELKORN_OUTPUT_BLOCK_WRITER_H_
#define VELKORN_OUTPUT_BLOCK_WRITER_H_

#include <array>
#include <cstddef>
#include <string>

#include "platform/platform.h"

// Two blocks taken in turn.
struct BlockWriter {
  PlatformWriter* File = nullptr;
  std::array<std::string, 2> Blocks;
  size_t Composing = 0;  // the block being filled
};

// Sets aside both blocks, |block_size| bytes each and a margin, for
// |file|.
void StartBlockWriter(BlockWriter& writer, PlatformWriter& file,
                      size_t block_size);

// The block being composed.
inline std::string& ComposedBlock(BlockWriter& writer) {
  return writer.Blocks[writer.Composing];
}

// Writes the composed block and makes the other, emptied, the block to
// compose.
void HandOverBlock(BlockWriter& writer);

// Ends the writing; returns false when memory ran out on the way.
bool StopBlockWriter(BlockWriter& writer);

#endif  // VELKORN_OUTPUT_BLOCK_WRITER_H_
