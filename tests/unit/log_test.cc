// The log's time stamp: English names, blank-padded day, 24 characters.
#include "run/log.h"

#include <gtest/gtest.h>

namespace {

TEST(LogTest, TimeStamp) {
  const struct {
    // Fields run year, month from 1, day, weekday from 0 for Sunday, hour, minute, second: {2024,
    // 2, 29, 4, 12, 7, 9} is Thu Feb 29 12:07:09.
    PlatformTime time;
    const char* stamp;
  } cases[] = {
      {{2009, 1, 2, 5, 3, 4, 5}, "Fri Jan  2 03:04:05 2009"},
      {{2026, 1, 5, 1, 0, 0, 0}, "Mon Jan  5 00:00:00 2026"},
      {{1999, 12, 31, 5, 23, 59, 59}, "Fri Dec 31 23:59:59 1999"},
      {{2024, 2, 29, 4, 12, 7, 9}, "Thu Feb 29 12:07:09 2024"},
      {{2026, 12, 16, 3, 17, 5, 38}, "Wed Dec 16 17:05:38 2026"},
      {{2023, 7, 10, 0, 9, 9, 9}, "Sun Jul 10 09:09:09 2023"},
      {{2023, 9, 9, 6, 1, 2, 3}, "Sat Sep  9 01:02:03 2023"},
  };
  for (const auto& c : cases) {
    // As a std::string, the stamp is compared by content, not by pointer.
    std::string stamp = FormatTimeStamp(c.time).Text;
    EXPECT_EQ(stamp, c.stamp);
    EXPECT_EQ(stamp.size(), 24u) << stamp;
  }
}

TEST(LogTest, LocalTimeIsPlausible) {
  PlatformTime now = PlatformLocalTime();
  // The real clock gives no fixed value to expect; a year counted from 1900 would fail here.
  EXPECT_GE(now.Year, 2020);
  EXPECT_EQ(std::string(FormatTimeStamp(now).Text).size(), 24u);
}

}  // namespace
