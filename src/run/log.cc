// The appended, time-stamped log VELKORN.LOG.
#include "run/log.h"

#include <cstdio>

#include "run/run_settings.h"

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                     "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr",
                                       "May", "Jun", "Jul", "Aug",
                                       "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FormatTimeStamp(const PlatformTime& time) {
  // Fixed names, not the locale's: the log must read the same everywhere.
  const char* day =
      time.Weekday >= 0 && time.Weekday < 7 ? kDayNames[time.Weekday] : "???";
  const char* month =
      time.Month >= 1 && time.Month <= 12 ? kMonthNames[time.Month - 1] : "???";
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s %s %2d %02d:%02d:%02d %d", day, month,
                time.Day, time.Hour, time.Minute, time.Second, time.Year);
  return stamp;
}

bool OpenLog() {
  Settings.LogOpen = PlatformOpenAppend(kLogFileName, Settings.Log);
  return Settings.LogOpen;
}

void WriteLogLine(std::string_view message) {
  if (!Settings.LogOpen || !Settings.Logging) {
    return;
  }
  if (message.empty() || message.front() == '\n') {
    PlatformWrite(Settings.Log, "\n");
    return;
  }
  std::string entry = FormatTimeStamp(PlatformLocalTime());
  entry += "  ";
  entry += message;
  entry += '\n';
  PlatformWrite(Settings.Log, entry);
}

void CloseLog() {
  if (Settings.LogOpen) {
    PlatformCloseWrite(Settings.Log);
    Settings.LogOpen = false;
  }
}
