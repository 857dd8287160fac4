// Making the directory of the program file current.
#ifndef VELKORN_RUN_PROGRAM_DIR_H_
#define VELKORN_RUN_PROGRAM_DIR_H_

#include <string>
#include <string_view>

// What the program name asks for.
struct ProgramDirAction {
  enum Kind { Stay, Change, Fail };
  Kind What = Stay;
  int Drive = 0;          // drive to make current, 1 = A; 0 = none
  std::string Directory;  // with Change: the directory to make current
};

// Analyses the name the program was started under. Started by its bare name
// nothing changes; a name ending in one of |separators| + "VELKORN" or
// "VELKORN.EXE" (any case) gives its directory part; any other name fails.
// With drives, a drive is chosen even when the name then fails, as the step
// it mimics did.
ProgramDirAction AnalyseProgramName(std::string_view name,
                                    std::string_view separators,
                                    bool has_drives);

// Makes the program's directory current. False when the program name is not
// recognised or its directory cannot be made current; the caller reports
// that and ends the run.
bool ChangeToProgramDir();

#endif  // VELKORN_RUN_PROGRAM_DIR_H_
