// Taking apart the lines of an areas file (AREAS.BBS), the older list of
// echo areas that the Squish configuration may name.
#ifndef VELKORN_INPUT_AREAS_FILE_H_
#define VELKORN_INPUT_AREAS_FILE_H_

#include <string_view>

#include "input/squish_config.h"

// Whether |line| keeps any text once a ';' and what follows it, and its
// line feed, are cut off. A line of blanks has text.
bool AreasFileLineHasText(std::string_view line);

// Decides what |line| (with its line feed) of an areas file is and takes its
// fields: "[#][$]path tag rest", the marks joined to the path or words of
// their own, a ';' ending the text. |may_be_origin| says that no line before
// it had text: such a line holding a '!' is the system's origin line. Empty
// lines, the origin line and a line without a tag are NotAreaLine. The
// group is the first "-$g" in the rest, the description the first quoted
// text of the rest when a "-$n" stands there; '#' or a "-0" word marks a
// pass-through area, '$' or a "-$..." word a Squish one, and a later "-f"
// word takes that back. The result views |line|.
AreaLine ParseAreasFileLine(std::string_view line, bool may_be_origin,
                            bool include_pass_through);

#endif  // VELKORN_INPUT_AREAS_FILE_H_
