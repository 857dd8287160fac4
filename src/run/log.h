// The appended, time-stamped log VELKORN.LOG.
#ifndef VELKORN_RUN_LOG_H_
#define VELKORN_RUN_LOG_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

// The 24-character stamp "Www Mmm dd hh:mm:ss yyyy" with English names and
// the day of the month padded with a blank.
std::string FormatTimeStamp(const PlatformTime& time);

// Opens VELKORN.LOG in the current directory for appending and keeps it in
// Settings. Returns whether it could be opened.
bool OpenLog();

// Appends one entry: the time stamp, two blanks and |message|. A message
// that is empty or starts with a line feed writes a bare line end instead.
// Does nothing when the log is not open or logging is off.
void WriteLogLine(std::string_view message);

// Closes the log if it is open.
void CloseLog();

#endif  // VELKORN_RUN_LOG_H_
