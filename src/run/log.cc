// The appended, time-stamped log VELKORN.LOG.
#include "run/log.h"

#include <cstdio>

#include "run/report.h"
#include "run/run_settings.h"

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                     "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr",
                                       "May", "Jun", "Jul", "Aug",
                                       "Sep", "Oct", "Nov", "Dec"};

}  // namespace

TimeStamp FormatTimeStamp(const PlatformTime& time) {
  // Fixed names, not the locale's: the log must read the same everywhere.
  const char* day =
      time.Weekday >= 0 && time.Weekday < 7 ? kDayNames[time.Weekday] : "???";
  const char* month =
      time.Month >= 1 && time.Month <= 12 ? kMonthNames[time.Month - 1] : "???";
  TimeStamp stamp;
  std::snprintf(stamp.Text, sizeof stamp.Text, "%s %s %2d %02d:%02d:%02d %d",
                day, month, time.Day, time.Hour, time.Minute, time.Second,
                time.Year);
  return stamp;
}

bool OpenLog() {
  Settings.LogOpen = PlatformOpenAppend(kLogFileName, Settings.Log);
  if (Settings.LogOpen) {
    Settings.LogEntry.reserve(kReservedLogEntry);
  }
  return Settings.LogOpen;
}

void WriteLogLine(std::string_view message) {
  if (!Settings.LogOpen || !Settings.Logging) {
    return;
  }
  std::string& entry = Settings.LogEntry;
  entry.clear();
  if (message.empty() || message.front() == '\n') {
    entry += '\n';
  } else {
    entry += FormatTimeStamp(PlatformLocalTime()).Text;
    entry += "  ";
    entry += message;
    entry += '\n';
  }
  // Out at once and in one piece: a run that ends abruptly keeps what it
  // logged, and a failed write takes back its part entry.
  PlatformWrite(Settings.Log, entry);
  PlatformFlush(Settings.Log);
  if (Settings.Log.Failed && !Settings.LogFailed) {
    Settings.LogFailed = true;
    // A literal: this may be the out-of-memory path's own entry.
    PrintConsole("Error writing log file (VELKORN.LOG)!\n\n");
    PlatformBeep();
  }
}

void CloseLog() {
  if (Settings.LogOpen) {
    PlatformCloseWrite(Settings.Log);
    Settings.LogOpen = false;
  }
}
