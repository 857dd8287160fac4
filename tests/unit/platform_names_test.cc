// The system-independent name handling of the platform layer: stand-in
// names and the splitting of a command line given as one text.
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/stand_in.h"

namespace {

TEST(StandInTest, OnlyOurExactNames) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"OUT.CTL.velkorn-a1B2c3", true},
      {"OUT.CTL.velkorn-ABCDEF", true},
      {"OUT.CTL.velkorn-abc12", false},    // too short
      {"OUT.CTL.velkorn-abc1234", false},  // too long
      {"OUT.CTL.velkorn-ab_de.", false},   // not letters and digits
      {"OUT.CTL.velkorn-ABCDEF.bak", false},
      {"OUT.CTL.a1b2c3", false},            // the old form, maybe a user's
      {"OTHER.CTL.velkorn-ABCDEF", false},  // another file's
      {"out.ctl.velkorn-ABCDEF", false},    // names compare exactly
      {"OUT.CTL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStandInName(c.name, "OUT.CTL"), c.ours) << c.name;
  }
}

TEST(CommandLineTest, BlanksTabsAndQuotes) {
  using Words = std::vector<std::string>;
  const struct {
    const char* line;
    Words words;
  } cases[] = {
      {"VELKORN.EXE", {"VELKORN.EXE"}},
      {"  D:\\FIDO\\VELKORN.EXE \t NoLog  ",
       {"D:\\FIDO\\VELKORN.EXE", "NoLog"}},
      {"\"C:\\Program Files\\VELKORN.EXE\" nolog",
       {"C:\\Program Files\\VELKORN.EXE", "nolog"}},
      {"VELKORN \"two words\" x\"y z\"", {"VELKORN", "two words", "xy z"}},
      {"VELKORN \"\"", {"VELKORN", ""}},
      {"VELKORN \"open to the end", {"VELKORN", "open to the end"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
  }
}

}  // namespace
