// The CTL text written by a second thread while the next block is composed:
// on two cores the system's copy of one block overlaps the formatting of
// the next instead of adding to it.
#ifndef VELKORN_OUTPUT_BLOCK_WRITER_H_
#define VELKORN_OUTPUT_BLOCK_WRITER_H_

#include <array>
#include <cstddef>
#include <string>

#include "platform/platform.h"

// Two blocks taken in turn: the main thread fills one while the platform's
// writer thread (PlatformWriteBehind) hands the other to the file.
struct BlockWriter {
  PlatformWriter* File = nullptr;
  std::array<std::string, 2> Blocks;
  size_t Composing = 0;  // the block the main thread fills
};

// Sets aside both blocks, |block_size| bytes each and a margin, for
// |file|. Throws std::bad_alloc when there is no memory for them. The
// thread itself was started with the program, before the big allocations:
// no thread is started this late.
void StartBlockWriter(BlockWriter& writer, PlatformWriter& file,
                      size_t block_size);

// The block being composed.
inline std::string& ComposedBlock(BlockWriter& writer) {
  return writer.Blocks[writer.Composing];
}

// Waits until the writer thread has written the block before, hands it the
// composed one and makes the other, emptied, the block to compose.
void HandOverBlock(BlockWriter& writer);

// Waits until the writer thread has written every block handed to it.
// Needs no memory, so that the way out after running out of memory can
// take it. Returns false when the writer thread ran out of memory.
bool StopBlockWriter(BlockWriter& writer);

#endif  // VELKORN_OUTPUT_BLOCK_WRITER_H_
