// A scratch directory for tests of the platform's files, on any system.
#ifndef VELKORN_TESTS_UNIT_TEXT_FILE_FIXTURE_H_
#define VELKORN_TESTS_UNIT_TEXT_FILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the test and a random number: runs at once stay apart.
    dir_ = fs::path(testing::TempDir()) /
           ("velkorn_text_" +
            std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
            "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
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

// Expected file bytes for text written with bare line feeds: the system's
// own text form.
inline std::string NativeText(std::string_view text) {
#ifdef _WIN32
  std::string out;
  AppendEncodedText(out, text);
  return out;
#else
  return std::string(text);
#endif
}

#endif  // VELKORN_TESTS_UNIT_TEXT_FILE_FIXTURE_H_
