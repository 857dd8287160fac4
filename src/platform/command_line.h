// Splitting a command line given as one text, as Windows hands it over.
#ifndef VELKORN_PLATFORM_COMMAND_LINE_H_
#define VELKORN_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

// The words of |line|: separated by blanks or tabs, with double quotes
// grouping blanks into a word (the quotes themselves are dropped). The
// first word is the program name as it was given.
std::vector<std::string> SplitCommandLine(std::string_view line);

#endif  // VELKORN_PLATFORM_COMMAND_LINE_H_
