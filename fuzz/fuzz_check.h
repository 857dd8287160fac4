// Helpers shared by the fuzz targets.
#ifndef VELKORN_FUZZ_FUZZ_CHECK_H_
#define VELKORN_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Stops the run so that libFuzzer records the input as a crash.
inline void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Whether |part| lies inside |whole|; an empty view may be anywhere.
inline bool Within(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() &&
          part.data() + part.size() <= whole.data() + whole.size());
}

// Whether |part| ends where |whole| ends; an empty view may be anywhere.
inline bool EndsAtEnd(std::string_view part, std::string_view whole) {
  return part.empty() ||
         part.data() + part.size() == whole.data() + whole.size();
}

inline bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// A copy of some bytes in a heap block of just their size: a read one byte
// past the end is caught by AddressSanitizer, where the spare room of a
// std::string or of the rest of the input would hide it.
struct ExactBytes {
  std::unique_ptr<char[]> Data;
  size_t Size = 0;
};

inline ExactBytes ExactCopy(std::string_view text) {
  ExactBytes copy;
  copy.Data = std::make_unique<char[]>(text.size());
  copy.Size = text.size();
  if (!text.empty()) {
    std::memcpy(copy.Data.get(), text.data(), text.size());
  }
  return copy;
}

inline std::string_view View(const ExactBytes& bytes) {
  return std::string_view(bytes.Data.get(), bytes.Size);
}

// The lines of |text| as the readers deliver them: each with its line feed,
// the last one without when the text does not end in one.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    size_t length = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

#endif  // VELKORN_FUZZ_FUZZ_CHECK_H_
