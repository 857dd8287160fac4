// Reporting messages (console, beep, log) and ending the run.
#ifndef VELKORN_RUN_REPORT_H_
#define VELKORN_RUN_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

struct PlatformReader;

// The process exit code, the ErrorLevel a batch job tests.
enum ExitCode {
  ExitOk = 0,
  ExitFileNotFound = 1,    // VELKORN.CFG or the Squish file cannot be opened
  ExitCannotCreate = 3,    // the CTL file cannot be created
  ExitNoMemory = 5,        // out of memory, or the program name is unknown
  ExitMissingKeyword = 10  // a required keyword is missing in VELKORN.CFG
};

// How a message is framed on the console; "%s" receives MessageText.
enum ConsoleForm {
  FormLine,         // "%s\n"
  FormBlankBefore,  // "\n%s\n"
  FormBlankAfter,   // "%s\n\n"
  FormBreakBefore   // "\n%s"
};

enum Beep { NoBeep, WithBeep };

// printf-style formatting into a text of any length.
std::string FormatText(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// The same, with a text longer than |longest| characters made piece by
// piece, as FormatText makes one of 2 GB or more, which printf's functions
// cannot: for that path, |format| may hold only %s, %c, %i and %d (plain,
// l or ll) and %%; with any other conversion the text is empty.
std::string FormatTextWithin(size_t longest, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Composes the message into Settings.MessageText, prints it in |form|, beeps
// when asked, and writes it to the log.
void ReportMessage(ConsoleForm form, Beep beep, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A message composed before the CTL file is put in place and reported
// after it, when nothing may fail any more.
struct ComposedMessage {
  ConsoleForm Form = FormLine;
  std::string Text;
};

// Makes room in the console, the log and the message for each of
// |messages|, so that ReportComposed needs no memory. Throws std::bad_alloc.
void PrepareComposed(const std::vector<ComposedMessage>& messages);

// Reports each of |messages| as ReportMessage does, without a beep and,
// after PrepareComposed, without allocating. Should that still fail, the
// rest is dropped.
void ReportComposed(const std::vector<ComposedMessage>& messages);

// Reports "Error reading file %s" with |path| and ends the run (1): a file
// that could not be read to its end must not be taken for the whole.
[[noreturn]] void ReportReadError(const std::string& path);

// For an input that PlatformOpenRead refused: unless it is merely missing
// (which each reader words for itself), reports why with |path| and ends
// the run (1).
void FinishIfUnreadable(const std::string& path, const PlatformReader& file);

// Prints text on the console only, without logging.
void PrintConsole(std::string_view text);

// Ends the run: beeps and notes the error when |level| is not 0, reports the
// final message, closes the log and exits with |level|.
[[noreturn]] void Finish(int level);

#endif  // VELKORN_RUN_REPORT_H_
