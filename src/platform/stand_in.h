// Names of the temporary files in which a new CTL file is written.
#ifndef VELKORN_PLATFORM_STAND_IN_H_
#define VELKORN_PLATFORM_STAND_IN_H_

#include <string_view>

// A stand-in is named after its target with this between the target's name
// and six letters or digits; no other program makes such names, so those
// that no run holds can be removed.
constexpr std::string_view kStandInMark = ".velkorn-";
constexpr size_t kStandInRandomPart = 6;

// Whether |name| is a stand-in's name for the file named |base| (both
// without a directory).
bool IsStandInName(std::string_view name, std::string_view base);

#endif  // VELKORN_PLATFORM_STAND_IN_H_
