// Making the directory of the program file current.
#include "run/program_dir.h"

#include <algorithm>

#include "input/words.h"
#include "platform/platform.h"

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         EqualIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

}  // namespace

ProgramDirAction AnalyseProgramName(std::string_view name, char separator,
                                    bool has_drives) {
  ProgramDirAction action;
  if (EqualIgnoringCase(name, "VELKORN") ||
      EqualIgnoringCase(name, "VELKORN.EXE")) {
    return action;
  }
  bool drive_prefix = false;
  if (has_drives) {
    drive_prefix = name.size() >= 2 && name[1] == ':';
    // Drive letters count from A = 1; other characters give what they give.
    action.Drive = drive_prefix
                       ? (static_cast<unsigned char>(name[0]) | 0x20) - 'a' + 1
                       : 0;
  }
  std::string short_end = std::string(1, separator) + "VELKORN";
  std::string long_end = short_end + ".EXE";
  size_t cut;
  if (EndsWithIgnoringCase(name, short_end)) {
    cut = name.size() - short_end.size();
  } else if (EndsWithIgnoringCase(name, long_end)) {
    cut = name.size() - long_end.size();
  } else {
    action.What = ProgramDirAction::Fail;
    return action;
  }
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
      PlatformProgramName(), kPlatformSeparator, kPlatformHasDrives);
  if (action.Drive != 0) {
    PlatformSetDrive(action.Drive);
  }
  if (action.What == ProgramDirAction::Change) {
    PlatformChangeDir(action.Directory);
  }
  return action.What != ProgramDirAction::Fail;
}
