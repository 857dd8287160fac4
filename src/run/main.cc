// The program's entry: runs the stages in order and ends through Finish.
#include <new>
#include <string>

#include "input/config_file.h"
#include "input/squish_config.h"
#include "input/words.h"
#include "output/ctl_writer.h"
#include "output/sort_areas.h"
#include "platform/platform.h"
#include "run/log.h"
#include "run/program_dir.h"
#include "run/report.h"
#include "run/run_settings.h"

namespace {

[[noreturn]] void RunVelkorn() {
  Settings.MessageText =
      FormatText("VELKORN %s -- %s", kVersionText, kNoticeText);
  PrintConsole(Settings.MessageText);
  PrintConsole("\n\n");

  for (const std::string& parameter : PlatformParameters()) {
    if (EqualIgnoringCase(parameter, "NoLog")) {
      Settings.Logging = false;
    } else {
      PrintConsole(FormatText("Parameter %s not known!\n", parameter.c_str()));
    }
  }
  if (Settings.Logging && !OpenLog()) {
    PrintConsole(FormatText("Error opening log file (%s)!\n\n", kLogFileName));
    PlatformBeep();
  }
  WriteLogLine(Settings.MessageText);  // still the banner

  if (!ChangeToProgramDir()) {
    ReportMessage(
        FormLine, NoBeep,
        "Couldn't change to VELKORNs directory. Is the filename correct??");
    Finish(ExitNoMemory);
  }
  ReadConfigFile();
  ReadSquishConfig();
  if (!Settings.AreaList.empty()) {
    if (Settings.SortAreas) {
      SortAreaList();
    }
    WriteCtlFile();
  } else {
    ReportMessage(FormBlankAfter, NoBeep, "\xfe No ECHOAREAs found in %s",
                  Settings.SquishCfgPath->c_str());
  }
  Finish(ExitOk);
}

}  // namespace

int main(int argc, char** argv) {
  PlatformSetCommandLine(argc, argv);
  PlatformIgnoreWriteSignals();
  // Room for the out-of-memory message, which must not need more memory.
  Settings.MessageText.reserve(1024);
  try {
    RunVelkorn();
  } catch (const std::bad_alloc&) {
    ReportMessage(FormBlankBefore, NoBeep, "Not enough memory!");
    Finish(ExitNoMemory);
  }
}
