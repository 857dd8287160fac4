// What the program name asks for, with drive letters and without.
#include "run/program_dir.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

constexpr auto kStay = ProgramDirAction::Stay;
constexpr auto kChange = ProgramDirAction::Change;
constexpr auto kFail = ProgramDirAction::Fail;

struct NameCase {
  std::string_view name;
  ProgramDirAction::Kind what;
  int drive;
  std::string_view directory;
};

template <size_t N>
void ExpectActions(const NameCase (&cases)[N], std::string_view separators,
                   bool has_drives) {
  for (const NameCase& c : cases) {
    ProgramDirAction action =
        AnalyseProgramName(c.name, separators, has_drives);
    EXPECT_EQ(action.What, c.what) << c.name;
    EXPECT_EQ(action.Drive, c.drive) << c.name;
    EXPECT_EQ(action.Directory, c.directory) << c.name;
  }
}

TEST(ProgramDirTest, BothSlashesAndDrives) {
  const NameCase cases[] = {
      {"C:\\TOOLS\\VELKORN.EXE", kChange, 3, "\\TOOLS"},
      {"\\TOOLS\\velkorn", kChange, 0, "\\TOOLS"},
      {"velkorn.exe", kStay, 0, ""},
      {"VELKORN", kStay, 0, ""},
      {"TOOLS\\VKN.EXE", kFail, 0, ""},
      {"c:\\tools\\Velkorn.Exe", kChange, 3, "\\tools"},
      {"D:\\TOOLS\\VELKORN.COM", kFail, 4, ""},
      // The drive is chosen even when the name then fails.
      {"D:\\TOOLS\\VKN.EXE", kFail, 4, ""},
      // Root of a drive: the directory part is empty.
      {"C:\\VELKORN.EXE", kChange, 3, ""},
      {"a:\\velkorn", kChange, 1, ""},
      // Shorter than the ending: no match.
      {"ELKORN", kFail, 0, ""},
      {"", kFail, 0, ""},
      {"C:", kFail, 3, ""},
      // A name is the ending only with the separator before it.
      {"XVELKORN", kFail, 0, ""},
      {"C:VELKORN.EXE", kFail, 3, ""},
      // Windows starts a program by a path with forward slashes too.
      {"./VELKORN.EXE", kChange, 0, "."},
      {"../prog/velkorn", kChange, 0, "../prog"},
      {"C:/fido/VELKORN.EXE", kChange, 3, "/fido"},
      {"C:/fido\\sub/Velkorn", kChange, 3, "/fido\\sub"},
      {"C:/velkorn.exe", kChange, 3, ""},
      {"./vkn.exe", kFail, 0, ""},
  };
  ExpectActions(cases, "\\/", true);
}

TEST(ProgramDirTest, SlashWithoutDrives) {
  const NameCase cases[] = {
      {"/usr/local/bin/velkorn", kChange, 0, "/usr/local/bin"},
      {"./velkorn", kChange, 0, "."},
      {"../build/VELKORN.EXE", kChange, 0, "../build"},
      {"/velkorn", kChange, 0, ""},
      {"velkorn", kStay, 0, ""},
      {"VELKORN.exe", kStay, 0, ""},
      {"/opt/fido/vkn", kFail, 0, ""},
      {"/opt/fido/velkorn-1.11", kFail, 0, ""},
      // A drive-like prefix means nothing here.
      {"C:/x/velkorn", kChange, 0, "C:/x"},
      // The other separator is an ordinary character.
      {"tools\\velkorn", kFail, 0, ""},
  };
  ExpectActions(cases, "/", false);
}

TEST(ProgramDirTest, LongNamesAreHeldWhole) {
  std::string directory = "/" + std::string(5000, 'd');
  ProgramDirAction action =
      AnalyseProgramName(directory + "/velkorn", "/", false);
  EXPECT_EQ(action.What, kChange);
  EXPECT_EQ(action.Directory, directory);
}

}  // namespace
