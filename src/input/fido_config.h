// The reader of the echo areas of a Husky fidoconfig file and its includes.
#ifndef VELKORN_INPUT_FIDO_CONFIG_H_
#define VELKORN_INPUT_FIDO_CONFIG_H_

#include <string>
#include <string_view>

// The file an include line names: a relative |file| is taken from the
// directory of |main_path|, the main file as written.
std::string FidoIncludePath(std::string_view main_path, std::string_view file);

// [configdir] for the main file at the absolute path |absolute|: its
// directory with a trailing separator.
std::string FidoConfigDir(std::string_view absolute);

// Reads the fidoconfig file named by FidoConfig, with its includes, and
// appends one AreaDef per accepted echo or local area to the area list,
// its group resolved by name, or the DefaultGroup for an area without one;
// prints a dot per area when ProgressDots is on. Warns about Jam areas,
// areas without a group or whose group has no block, and backquoted
// commands.
// Ends the run when a file cannot be opened or read (1), or is included
// while it is being read (10).
void ReadFidoConfig();

#endif  // VELKORN_INPUT_FIDO_CONFIG_H_
