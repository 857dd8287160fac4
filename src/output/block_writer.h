// The CTL text written by a second thread while the next block is composed:
// on two cores the system's copy of one block overlaps the formatting of
// the next instead of adding to it.
#ifndef VELKORN_OUTPUT_BLOCK_WRITER_H_
#define VELKORN_OUTPUT_BLOCK_WRITER_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

// Two blocks taken in turn: the main thread fills one while the writer
// thread hands the other to the file. Everything the writer thread reads
// is set before it starts or passed under Lock.
struct BlockWriter {
  PlatformWriter* File = nullptr;
  std::array<std::string, 2> Blocks;
  size_t Composing = 0;  // the block the main thread fills
  std::mutex Lock;
  std::condition_variable Changed;
  const std::string* Handed = nullptr;  // a block to write; null once written
  bool Closing = false;                 // no more blocks: the thread ends
  bool OutOfMemory = false;             // the writer thread ran out
  std::thread Thread;
};

// Sets aside both blocks, |block_size| bytes each and a margin, and starts
// the writer thread for |file|; where no thread can be made, the blocks are
// written as they are handed over. Throws std::bad_alloc when there is no
// memory for the blocks, before any thread runs.
void StartBlockWriter(BlockWriter& writer, PlatformWriter& file,
                      size_t block_size);

// The block being composed.
inline std::string& ComposedBlock(BlockWriter& writer) {
  return writer.Blocks[writer.Composing];
}

// Waits until the writer thread has written the block before, hands it the
// composed one and makes the other, emptied, the block to compose.
void HandOverBlock(BlockWriter& writer);

// Waits until the writer thread has written every block handed to it, and
// joins it. Needs no memory, so that the way out after running out of
// memory can take it. Returns false when the writer thread ran out of
// memory.
bool StopBlockWriter(BlockWriter& writer);

#endif  // VELKORN_OUTPUT_BLOCK_WRITER_H_
