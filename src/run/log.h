// The appended, time-stamped log VELKORN.LOG.
#ifndef VELKORN_RUN_LOG_H_
#define VELKORN_RUN_LOG_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

// The 24-character stamp "Www Mmm dd hh:mm:ss yyyy" with English names and
// the day of the month padded with a blank, NUL-terminated in place: the
// out-of-memory path stamps its entry too.
struct TimeStamp {
  char Text[32];
};
TimeStamp FormatTimeStamp(const PlatformTime& time);

// Opens VELKORN.LOG in the current directory for appending and keeps it in
// Settings, with room for an entry reserved. Returns whether it could be
// opened.
bool OpenLog();

// Appends one entry: the time stamp, two blanks and |message|. A message
// that is empty or starts with a line feed writes a bare line end instead.
// Each entry reaches the file whole or not at all; the first that fails is
// reported on the console with a beep, and the log takes no more. Does
// nothing when the log is not open or logging is off. Allocates nothing for
// a message that fits the reserved room.
void WriteLogLine(std::string_view message);

// Closes the log if it is open.
void CloseLog();

#endif  // VELKORN_RUN_LOG_H_
