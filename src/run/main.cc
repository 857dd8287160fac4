// The program's entry: runs the stages in order and ends through Finish.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "input/config_file.h"
#include "input/fido_config.h"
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

constexpr const char* kHelpText =
    "Usage: velkorn [NoLog]\n"
    "\n"
    "Converts the echo areas of the Squish configuration or the fidoconfig\n"
    "file named in VELKORN.CFG into the Maximus message-area control file\n"
    "(CTL) named there, one message division per group.\n"
    "\n"
    "  NoLog       keep no log of this run (any letter case)\n"
    "  --help      show this text and end\n"
    "  --version   show the version and the licence and end\n"
    "\n"
    "VELKORN.CFG is read from the directory of the program file, or from the\n"
    "current directory when the program is started by its bare name;\n"
    "VELKORN.LOG is appended to in the current directory.\n"
    "\n"
    "Exit codes (ErrorLevel):\n"
    "  0   the run completed\n"
    "  1   VELKORN.CFG or the Squish or fidoconfig file cannot be opened or\n"
    "      read\n"
    "  3   the CTL file cannot be created or written; the old one stays\n"
    "  5   not enough memory, or started under a name other than velkorn\n"
    "  10  VELKORN.CFG lacks its source, EchoAreaFile or every group, or\n"
    "      names two sources; a group block is incomplete, or DefaultGroup\n"
    "      names no group block; a fidoconfig file is included twice\n"
    "\n"
    "See velkorn(1).\n";
constexpr const char* kLicenceText =
    "Copyright (c) 2026 VELKORN maintainers. MIT License: see LICENSE.\n";

// The conventional options answer at once: no banner, no file, no log.
// Returns whether one was given.
bool AnswerInfoOption() {
  for (const std::string& parameter : PlatformParameters()) {
    if (parameter == "--help") {
      PrintConsole(kHelpText);
    } else if (parameter == "--version") {
      PrintConsole(FormatText("VELKORN %s\n%s", kVersionText, kLicenceText));
    } else {
      continue;
    }
    PlatformFlush(PlatformConsole());
    return true;
  }
  return false;
}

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
  if (Settings.FidoConfigPath) {
    ReadFidoConfig();
  } else {
    ReadSquishConfig();
  }
  if (!Settings.AreaList.empty()) {
    if (Settings.SortAreas) {
      SortAreaList();
    }
    WriteCtlFile();
  } else {
    const std::string& source = Settings.FidoConfigPath
                                    ? *Settings.FidoConfigPath
                                    : *Settings.SquishCfgPath;
    ReportMessage(FormBlankAfter, NoBeep, "%s No ECHOAREAs found in %s",
                  kPlatformProgressMark, source.c_str());
  }
  Finish(ExitOk);
}

// Where the run's own handling cannot help: memory short before it starts,
// or too short for the runtime to make the exception. The message's console
// form, written without allocating; nothing else is to be trusted.
[[noreturn]] void EndWithoutMemory() {
  PlatformWriteConsoleNow("\nNot enough memory!\n");
  std::_Exit(ExitNoMemory);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(EndWithoutMemory);
  PlatformOpenStandardStreams();
  PlatformStartThreads();
  PlatformSetCommandLine(argc, argv);
  PlatformIgnoreWriteSignals();
  // Room for the out-of-memory path, which must not need more memory: the
  // message, the console's buffer and, once it is open, the log's.
  Settings.MessageText.reserve(kReservedMessage);
  PlatformConsole();
  try {
    if (AnswerInfoOption()) {
      return ExitOk;
    }
    RunVelkorn();
  } catch (const std::bad_alloc&) {
    // Emptied, the console's buffer takes the last lines in its own room.
    PlatformFlush(PlatformConsole());
    ReportMessage(FormBlankBefore, NoBeep, "Not enough memory!");
    Finish(ExitNoMemory);
  }
}
