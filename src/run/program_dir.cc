// Making the directory of the program file current.
#include "run/program_dir.h"

#include <algorithm>

#include "input/words.h"
#include "platform/platform.h"

namespace {

// Splits the name the program was started under into a drive and a directory, then makes these
// current. The analysis only computes an action from its arguments and touches no system state;
// ChangeToProgramDir feeds it the platform's values and carries the action out.
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         EqualIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

}  // namespace

ProgramDirAction AnalyseProgramName(std::string_view name,
                                    std::string_view separators,
                                    bool has_drives) {
  ProgramDirAction action;
  if (EqualIgnoringCase(name, "VELKORN") ||
      EqualIgnoringCase(name, "VELKORN.EXE")) {
    return action;
  }
  bool drive_prefix = false;
  if (has_drives) {
    // Setting bit 0x20 folds upper case to lower, so "C:" and "c:" both give 3.
    drive_prefix = name.size() >= 2 && name[1] == ':';
    // Drive letters count from A = 1; other characters give what they give.
    action.Drive = drive_prefix
                       ? (static_cast<unsigned char>(name[0]) | 0x20) - 'a' + 1
                       : 0;
  }
  // Start of the program's own name; 0 covers both an unknown ending and an ending with nothing
  // before it.
  size_t cut;
  if (EndsWithIgnoringCase(name, "VELKORN")) {
    cut = name.size() - 7;
  } else if (EndsWithIgnoringCase(name, "VELKORN.EXE")) {
    cut = name.size() - 11;
  } else {
    cut = 0;
  }
  // The name is the ending only with a separator before it.
  if (cut == 0 || separators.find(name[cut - 1]) == std::string_view::npos) {
    action.What = ProgramDirAction::Fail;
    return action;
  }
  // With a backslash as separator, "C:\TOOLS\VELKORN.EXE" has its cut at 9, then 8, and leaves
  // "\TOOLS" once the drive is removed; "C:\VELKORN" leaves an empty directory.
  --cut;
  std::string_view directory = name.substr(0, cut);
  if (drive_prefix) {
    directory.remove_prefix(std::min<size_t>(2, directory.size()));
  }
  action.What = ProgramDirAction::Change;
  action.Directory = directory;
  return action;
}

bool ChangeToProgramDir() {
  ProgramDirAction action = AnalyseProgramName(
      PlatformProgramName(), kPlatformSeparators, kPlatformHasDrives);
  // The drive comes first because the directory has lost its drive prefix.
  if (action.Drive != 0) {
    PlatformSetDrive(action.Drive);
  }
  if (action.What == ProgramDirAction::Change) {
    return PlatformChangeToProgramDir(action.Directory);
  }
  return action.What != ProgramDirAction::Fail;
}
