// The CTL text written by a second thread.
#include "output/block_writer.h"

#include <new>
#include <system_error>

namespace {

void WriteBlocks(BlockWriter* writer) {
  std::unique_lock<std::mutex> lock(writer->Lock);
  for (;;) {
    writer->Changed.wait(lock, [writer] {
      return writer->Handed != nullptr || writer->Closing;
    });
    if (writer->Handed == nullptr) {
      return;  // closing, and every block written
    }
    const std::string* block = writer->Handed;
    lock.unlock();
    bool out_of_memory = false;
    try {
      // A failed write marks the file; the main thread reports it once
      // the file is closed, as it always has.
      PlatformWrite(*writer->File, *block);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    lock.lock();
    writer->OutOfMemory = writer->OutOfMemory || out_of_memory;
    writer->Handed = nullptr;
    writer->Changed.notify_all();
  }
}

}  // namespace

void StartBlockWriter(BlockWriter& writer, PlatformWriter& file,
                      size_t block_size) {
  writer.File = &file;
  for (std::string& block : writer.Blocks) {
    block.reserve(block_size + block_size / 4);
  }
  // The thread is made with the ending signals held back, and keeps them
  // so: they stay the main thread's.
  PlatformHoldEndingSignals();
  try {
    writer.Thread = std::thread(WriteBlocks, &writer);
  } catch (const std::system_error&) {
    // No thread to spare: the main thread writes each block itself.
  } catch (...) {
    PlatformReleaseEndingSignals();
    throw;
  }
  PlatformReleaseEndingSignals();
}

void HandOverBlock(BlockWriter& writer) {
  if (!writer.Thread.joinable()) {
    PlatformWrite(*writer.File, writer.Blocks[writer.Composing]);
  } else {
    std::unique_lock<std::mutex> lock(writer.Lock);
    writer.Changed.wait(lock, [&writer] { return writer.Handed == nullptr; });
    writer.Handed = &writer.Blocks[writer.Composing];
    writer.Changed.notify_all();
  }
  writer.Composing ^= 1;
  writer.Blocks[writer.Composing].clear();
}

bool StopBlockWriter(BlockWriter& writer) {
  if (writer.Thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(writer.Lock);
      writer.Closing = true;
      writer.Changed.notify_all();
    }
    writer.Thread.join();
  }
  return !writer.OutOfMemory;
}
