// The report of an area line whose group has no group block.
#ifndef VELKORN_INPUT_AREA_GROUPS_H_
#define VELKORN_INPUT_AREA_GROUPS_H_

#include <optional>
#include <string_view>

// Reports that the area line |line| (with its line feed), line |line_number|
// of its file, names the group |group|, which no group block has; |file|
// names that file, none for the main Squish file. The caller leaves the
// line out; the run goes on.
void ReportNoGroupBlock(std::string_view group, int line_number,
                        std::optional<std::string_view> file,
                        std::string_view line);

#endif  // VELKORN_INPUT_AREA_GROUPS_H_
