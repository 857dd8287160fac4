// Reporting messages (console, beep, log) and ending the run.
#include "run/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "run/log.h"
#include "run/run_settings.h"

namespace {

void FormatInto(std::string& out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  int size = std::vsnprintf(small, sizeof small, format, args);
  if (size < 0) {
    out.clear();
  } else if (static_cast<size_t>(size) < sizeof small) {
    out.assign(small, static_cast<size_t>(size));
  } else {
    out.resize(static_cast<size_t>(size));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
}

void PrintInForm(ConsoleForm form, const std::string& text) {
  PlatformWriter& console = PlatformConsole();
  if (form == FormBlankBefore || form == FormBreakBefore) {
    PlatformWrite(console, "\n");
  }
  PlatformWrite(console, text);
  if (form != FormBreakBefore) {
    PlatformWrite(console, "\n");
  }
  if (form == FormBlankAfter) {
    PlatformWrite(console, "\n");
  }
}

}  // namespace

std::string FormatText(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  FormatInto(out, format, args);
  va_end(args);
  return out;
}

void ReportMessage(ConsoleForm form, Beep beep, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatInto(Settings.MessageText, format, args);
  va_end(args);
  PrintInForm(form, Settings.MessageText);
  if (beep == WithBeep) {
    PlatformBeep();
  }
  WriteLogLine(Settings.MessageText);
}

void PrepareComposed(const std::vector<ComposedMessage>& messages) {
  size_t longest = 0;
  for (const ComposedMessage& message : messages) {
    longest = std::max(longest, message.Text.size());
  }
  // A message in its console form, every line feed perhaps widened to
  // CR LF, and the log's complaint that may follow it.
  size_t console = 2 * (longest + 3) + 128;
  Settings.MessageText.reserve(longest);
  PlatformWriter& out = PlatformConsole();
  out.Buffer.reserve(out.Buffer.size() + console);
  if (Settings.LogOpen) {
    Settings.LogEntry.reserve(longest + 64);
    Settings.Log.Buffer.reserve(2 * (longest + 64));
  }
}

void ReportComposed(const std::vector<ComposedMessage>& messages) {
  PlatformWriter& console = PlatformConsole();
  try {
    for (const ComposedMessage& message : messages) {
      // The room made for one message at a time.
      if (console.Buffer.capacity() - console.Buffer.size() <
          2 * (message.Text.size() + 3) + 128) {
        PlatformFlush(console);
      }
      Settings.MessageText.assign(message.Text);
      PrintInForm(message.Form, Settings.MessageText);
      WriteLogLine(Settings.MessageText);
    }
  } catch (const std::bad_alloc&) {
    // Only a guard: the room was made. The CTL file is in place, and
    // the run ends well all the same.
  }
  // The closing lines get the console's whole room.
  PlatformFlush(console);
}

void ReportReadError(const std::string& path) {
  ReportMessage(FormBreakBefore, NoBeep, "Error reading file %s", path.c_str());
  Finish(ExitFileNotFound);
}

void PrintConsole(std::string_view text) {
  PlatformWrite(PlatformConsole(), text);
}

void Finish(int level) {
  PlatformRemoveUnfinished();  // a run ending early leaves no stand-in
  if (level != 0) {
    PlatformBeep();
    PrintConsole("\nExiting with error(s) ...\n");
  }
  ReportMessage(FormBlankAfter, NoBeep, "VELKORN %s finished (ErrorLevel: %i)!",
                kVersionText, level);
  WriteLogLine("\n");
  if (Settings.Logging) {
    CloseLog();
  }
  PlatformFlush(PlatformConsole());
  std::exit(level);
}
