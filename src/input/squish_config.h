// The reader of the echo areas of the Squish configuration file, its
// includes and its areas file.
#ifndef VELKORN_INPUT_SQUISH_CONFIG_H_
#define VELKORN_INPUT_SQUISH_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run/run_settings.h"
#include "run/text_store.h"

enum AreaLineKind {
  NotAreaLine,      // does not start with "EchoArea"
  PassThroughLine,  // carries the flag word "-0" and pass-through is off
  NoGroupLine,      // an area line without "-$g"; its fields are taken
  AcceptedLine
};

// One line of the Squish file taken apart. All texts view the line.
struct AreaLine {
  AreaLineKind Kind = NotAreaLine;
  char Group = 0;
  std::string_view Tag;   // as written
  std::string_view Path;  // keeps the line feed when it ends the line
  std::optional<std::string_view> Description;
  bool Squish = false;
};

// Decides what |line| (with its line feed) is and takes its fields.
AreaLine ParseAreaLine(std::string_view line, bool include_pass_through);

// The text between the first two double quotes of |text|, as a "-$n"
// description is taken; none when |text| has no closing quote.
std::optional<std::string_view> FirstQuotedText(std::string_view text);

// The Squish lines that name a file: "Include FILE" and "AreasBBS FILE".
enum SquishFileKeyword { NoFileKeyword, IncludeKeyword, AreasBbsKeyword };

struct SquishFileLine {
  SquishFileKeyword Keyword = NoFileKeyword;
  std::string_view Name;  // the second word, without the line feed; may be
                          // empty
};

// Whether |line| (with its line feed) starts with one of the keywords, in
// any letter case and nothing before it, and the name it gives. The result
// views |line|.
SquishFileLine ParseSquishFileLine(std::string_view line);

// The most includes open below the main file at one time.
constexpr size_t kMostNestedIncludes = 1000;

// Builds the area record of an accepted line, of group |group|, its texts
// kept in |texts|.
AreaDef MakeAreaDef(const AreaLine& line, std::uint32_t group,
                    TextStore& texts);

// Makes room in the area list for as many areas as a file of |file_size|
// bytes can hold when an area takes |shortest_area| bytes or more, so that
// the list never moves while it grows. Past a cap, growth is left to the
// list itself.
void ReserveAreaList(size_t file_size, size_t shortest_area);

// Reads the Squish file named by SquishCFG with its includes, in place,
// then the last areas file it names, and appends one AreaDef per accepted
// area line to the area list in that order; prints a dot per area when
// ProgressDots is on. Relative names are taken from the directory of the
// SquishCFG file. A line without a group takes the DefaultGroup, else it
// is reported and left out, as is one whose group has no block. Ends the run
// when a file cannot be opened or read (1), or when an include is one of
// the files being read or lies more than kMostNestedIncludes deep (10).
void ReadSquishConfig();

#endif  // VELKORN_INPUT_SQUISH_CONFIG_H_
