// Reporting messages (console, beep, log) and ending the run.
#include "run/report.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "run/log.h"
#include "run/run_settings.h"

namespace {

// Appends |value| in decimal.
void AppendNumber(std::string& out, long long value) {
  char digits[24];
  std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

// Makes the text in |out| without printf, whose length is an int: a line
// quoted in a message may be longer. Knows the conversions the messages
// use; false for any other.
bool FormatLong(std::string& out, const char* format, va_list args) {
  out.clear();
  const char* at = format;
  while (const char* mark = std::strchr(at, '%')) {
    out.append(at, mark);
    at = mark + 1;
    int longs = 0;
    while (*at == 'l' && longs < 2) {
      ++longs;
      ++at;
    }
    switch (*at) {
    case '%':
      out += '%';
      break;
    case 's': {
      const char* text = va_arg(args, const char*);
      out += text != nullptr ? text : "(null)";
      break;
    }
    case 'c':
      out += static_cast<char>(va_arg(args, int));
      break;
    case 'i':
    case 'd':
      AppendNumber(out, longs == 2   ? va_arg(args, long long)
                        : longs == 1 ? va_arg(args, long)
                                     : va_arg(args, int));
      break;
    default:
      return false;
    }
    ++at;
  }
  out.append(at);
  return true;
}

// Texts up to |longest| characters come from printf's functions.
void FormatInto(std::string& out, size_t longest, const char* format,
                va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  int size = std::vsnprintf(small, sizeof small, format, args);
  if (size < 0 || static_cast<size_t>(size) > longest) {
    if (!FormatLong(out, format, again)) {
      out.clear();
    }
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
  FormatInto(out, INT_MAX, format, args);
  va_end(args);
  return out;
}

std::string FormatTextWithin(size_t longest, const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  FormatInto(out, longest, format, args);
  va_end(args);
  return out;
}

void ReportMessage(ConsoleForm form, Beep beep, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatInto(Settings.MessageText, INT_MAX, format, args);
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

void FinishIfUnreadable(const std::string& path, const PlatformReader& file) {
  switch (file.Refusal) {
  case ReadOpened:
  case ReadMissing:
    return;
  case ReadNotRegular:
    ReportMessage(FormBlankBefore, NoBeep, "File %s is not a regular file!",
                  path.c_str());
    break;
  case ReadUtf16:
    ReportMessage(FormBlankBefore, NoBeep,
                  "File %s is UTF-16 text; save it as UTF-8 or ANSI!",
                  path.c_str());
    break;
  case ReadCannotOpen:
    ReportMessage(FormBlankBefore, NoBeep, "File %s cannot be opened: %s!",
                  path.c_str(), file.Reason.c_str());
    break;
  }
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
