// The operating-system services the program uses, behind one small interface.
#ifndef VELKORN_PLATFORM_PLATFORM_H_
#define VELKORN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system_name.h"
#include "platform/text_mode.h"

// The characters that separate a path's parts ("/" on POSIX, "\\/" on
// Windows), and whether names may start with a drive letter.
extern const char kPlatformSeparators[];
extern const bool kPlatformHasDrives;
// Whether a text file's line feed is written as CR LF.
extern const bool kPlatformCrLfText;
// The mark that opens a progress line: a block in the system's console
// character set ("\xfe" in code page 437, U+25A0 in UTF-8).
extern const char kPlatformProgressMark[];

// A file or console of the system: a descriptor on POSIX, a HANDLE on
// Windows; both fit, and -1 is "none" on both.
using PlatformHandle = std::intptr_t;
constexpr PlatformHandle kNoHandle = -1;

// Broken-down local time, as the log's time stamp needs it.
struct PlatformTime {
  int Year = 1970;
  int Month = 1;    // 1..12
  int Day = 1;      // 1..31
  int Weekday = 0;  // 0 = Sunday
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// Why PlatformOpenRead did not open a file.
enum ReadRefusal {
  ReadOpened,      // it did
  ReadMissing,     // no such file, or another program is writing it
  ReadNotRegular,  // a directory, FIFO, device or the like
  ReadUtf16,       // it starts with a UTF-16 byte-order mark
  ReadCannotOpen   // it exists, but the system refused: Reason says why
};

// A text file opened for reading. Lines come out in text mode: CR LF is one
// line feed, a final Ctrl-Z is dropped, and no read is longer than 2,047
// characters. A UTF-8 byte-order mark at the start is skipped, and in a file
// whose first line ends with a lone CR every CR is a line feed.
struct PlatformReader {
  PlatformHandle Handle = kNoHandle;
  std::vector<char> Buffer;  // decoded bytes in [Start, Ready)
  size_t Start = 0;
  size_t Ready = 0;  // end of the decoded part
  size_t End = 0;    // end of what was read; [Ready, End) awaits a decision
  bool AtEof = false;
  bool Failed = false;  // a read went wrong; the lines so far are not all
  size_t Size = 0;      // the file's size when it was opened, in bytes
  // The first NUL at or after the current line in [Start, NulLimit), or
  // NulLimit when there is none: one scan serves many lines.
  size_t NextNul = 0;
  size_t NulLimit = 0;
  LineEnds Ends = LineEndsUnknown;
  ReadRefusal Refusal = ReadOpened;  // set when the open fails
  std::string Reason;                // the system's words for ReadCannotOpen
  // When set, every byte read is appended here as it came from the file,
  // before the text form is undone.
  std::string* RawCopy = nullptr;
};

// A text file or the console opened for writing, in the system's text form:
// a line feed leaves as it is on POSIX and as CR LF on Windows. A file meant
// to replace another is written to a temporary name and moved into place
// only when everything is on disk.
struct PlatformWriter {
  PlatformHandle Handle = kNoHandle;
  PlatformHandle Target = kNoHandle;  // the locked target while its
                                      // stand-in is written
  std::string TempPath;               // set while writing a stand-in
  std::string TargetPath;             // where the stand-in goes on close
  std::string Buffer;                 // text not yet written
  bool Failed = false;  // a write went wrong; later output is dropped
  // A pipe, terminal or device: a write that makes no progress for a while
  // fails instead of waiting for ever.
  bool MayStall = false;
  // Appended to in whole pieces: a flush that fails takes back what it
  // wrote, so the file ends after the last whole piece (Committed bytes).
  bool KeepWhole = false;
  std::uint64_t Committed = 0;
  // The stand-in holds what the target holds already: on close it is
  // removed and the target left exactly as it is.
  bool KeepTarget = false;
  // Set by a failed create: the lock file beside the target is there but
  // cannot be opened, and no run holds it (a folder of that name, a
  // read-only file); the sysop must remove it.
  bool LockUnusable = false;
};

// What the lock file beside a CTL file adds to its name, where the system
// locks CTL files by a file of their own.
constexpr char kPlatformLockSuffix[] = ".velkorn-lock";

// How long a write to a pipe, terminal or device may make no progress
// before it fails.
constexpr int kStallLimitMilliseconds = 10000;

// Asks the system to back a large table with huge pages where it has them:
// touching fresh memory one small page at a time is a large part of the
// cost of a big run. Only the whole huge pages inside the table are
// affected; small tables and systems without them are left as they are.
void PlatformAdviseLargeTable(void* data, size_t size);
// A table that starts at a multiple of this gets huge pages from its start.
constexpr size_t kLargeTableAlign = size_t{2} << 20;

// Opens each of the standard streams that is closed on the null device, so
// that no file the program opens later takes its place and receives the
// console's text. The first thing a run does.
void PlatformOpenStandardStreams();

// Starts the threads that the platform's writing uses, right after the
// standard streams are opened: while memory is plentiful, since under
// memory pressure a thread cannot always be started, nor does the system
// always say so. A run that ends early leaves them waiting; the process's
// end ends them.
void PlatformStartThreads();

// The writer thread (started by PlatformStartThreads): it writes a text to
// its file with PlatformWrite while the caller composes the next one.
// PlatformWriteBehind waits until the text handed before is written, then
// hands |text| over; |text| must stay as it is until it is written (the
// next hand-over or wait). Where no thread could be started, the text is
// written at once. PlatformWaitWrittenBehind waits until the text handed
// over is written; false when the thread ran out of memory on a text
// since the last wait. Neither needs memory.
void PlatformWriteBehind(PlatformWriter& file, const std::string& text);
bool PlatformWaitWrittenBehind();

// Keeps the program name (argv[0] exactly as received) and the parameters.
void PlatformSetCommandLine(int argc, char** argv);
const std::string& PlatformProgramName();
const std::vector<std::string>& PlatformParameters();

// A console that cannot be written (closed pipe) must not end the run, nor
// a file-size limit: the write fails instead, and the run reports it.
void PlatformIgnoreWriteSignals();

// Holds back Ctrl-C, SIGTERM and SIGHUP in the calling thread, and lets
// them through again. A thread started between the two never takes them:
// they reach the main thread, whose handler removes the stand-in.
void PlatformHoldEndingSignals();
void PlatformReleaseEndingSignals();

// The warning tone: one BEL on standard error, after the console's pending
// text so that a terminal shows them in order.
void PlatformBeep();

PlatformTime PlatformLocalTime();

// Makes the folder of the program file current, for a program started by a
// path whose folder part is |named| (empty: the root). POSIX enters |named|,
// where the system found the file; a refusal goes unnoticed and the run
// stays where it is. Windows enters the folder of the module's own file,
// named in full (the command line may have lost characters outside the code
// page); false when that folder cannot be made current.
bool PlatformChangeToProgramDir(const std::string& named);
// Makes drive |drive| (1 = A) current; nothing on platforms without drives.
void PlatformSetDrive(int drive);

// Opens |path| for reading with a shared lock, without waiting (a FIFO that
// nobody writes is refused, not waited for), and reads its first bytes.
// False, with |file|.Refusal saying why, when the file is missing, is locked
// for writing by another process, is not a regular file, is UTF-16 text or
// cannot be opened. The buffer holds at most |buffer_size| bytes (the
// file's size when that is less), never less than 8 KiB; it never limits a
// line, whose pieces PlatformReadLongLine joins.
bool PlatformOpenRead(const std::string& path, PlatformReader& file,
                      size_t buffer_size = 1 << 16);
// Reads the next line (at most 2,047 characters, its line feed included when
// it has one). The result views the reader's buffer, is valid until the
// next call, and ends at the first NUL byte. False at the end of the file,
// and when a read fails: then |file|.Failed is set.
bool PlatformReadLine(PlatformReader& file, std::string_view& line);
void PlatformCloseRead(PlatformReader& file);

// Opens |path| to be written from scratch, locked against other writers.
// The new text goes to a temporary file beside it; the old content stays
// until PlatformCloseWrite has put the new one in place, and a run ended by
// SIGINT, SIGTERM or SIGHUP before then removes the temporary file.
// Temporary files of that name left by runs that ended without cleaning up
// (killed, or a power cut) are removed first. A device, a pipe or a
// descriptor of the process is written as it is. False when the file
// cannot be created, the path is empty, or it is a link that another user
// planted in a shared sticky directory.
bool PlatformCreateFile(const std::string& path, PlatformWriter& file);
// Opens |path| for appending, locked against other writers, creating it
// when missing; a Ctrl-Z that is the file's last byte is removed first.
// Each flush appends a whole piece or nothing. A pipe or device is opened
// without waiting: one that nobody reads fails to open.
bool PlatformOpenAppend(const std::string& path, PlatformWriter& file);
// Standard output as a text stream. Its buffer has room for a few lines
// from the start, so that a flushed console takes them without allocating.
PlatformWriter& PlatformConsole();
// Writes |text| (line ends as bare line feeds), a fixed text, to standard
// output in the system's text form with the system's own write call, past
// the console's buffer: it needs no memory and no stream, for the last
// words of a process that cannot go on.
void PlatformWriteConsoleNow(std::string_view text);

// The file that a created file is to replace, read once while the new text
// is written: its lines are the caller's, and its bytes are compared with
// those of the new text as they come.
struct PlatformOldFile {
  PlatformReader Reader;  // its RawCopy is Raw
  std::string Raw;        // bytes read and not yet compared, from RawStart
  size_t RawStart = 0;
  bool Same = true;  // the new text so far is the start of the old file
};

enum PlatformOldState {
  OldNone,        // a new file, or a device, pipe or descriptor
  OldOpened,      // |old| reads it
  OldUnreadable,  // it exists, but we may not read it
};

// Opens for reading the old file of |file|, just created by
// PlatformCreateFile, under the lock it holds, so that no other run changes
// it in between. A file that is written as it is (a device, a pipe) is
// never read. |old| must stay where it is until PlatformCloseOld.
PlatformOldState PlatformOpenOld(const PlatformWriter& file,
                                 PlatformOldFile& old,
                                 size_t buffer_size = 1 << 20);
// Compares |text|, the next of the new text with bare line feeds, in the
// form it is written, with the old file's bytes read so far; returns how
// much of |text| those bytes covered. Clears Same at a difference.
size_t PlatformCompareOld(PlatformOldFile& old, std::string_view text);
void PlatformCloseOld(PlatformOldFile& old);

// Writes |text| (line ends as bare line feeds) in the system's text form.
void PlatformWrite(PlatformWriter& file, std::string_view text);
void PlatformFlush(PlatformWriter& file);
// Flushes and closes; for a created file, moves the new content into place,
// or with KeepTarget removes it. False when anything went wrong since the
// open (the old file then stays).
bool PlatformCloseWrite(PlatformWriter& file);
// Removes the temporary file of a created file not yet closed; for a run
// that ends early.
void PlatformRemoveUnfinished();

// What a fidoconfig file may ask of the system.
//
// The value of fidoconfig's [OS] variable: "UNIX" or "WIN".
extern const char kPlatformOsName[];
// Whether the system ignores the letter case of environment names.
extern const bool kPlatformEnvironmentIgnoresCase;
// The value of environment variable |name|; none when it is not set.
std::optional<std::string> PlatformGetEnv(const std::string& name);
// Every environment variable, as name and value.
std::vector<std::pair<std::string, std::string>> PlatformEnvironment();
// Whether |text| names what the system named: false when it holds a text
// that came from the system (a folder, an environment variable) with
// characters that the program's narrow text cannot carry, each shown as
// "?". Such a text names no file; using it as a path is an error.
bool PlatformCarries(std::string_view text);
// The absolute path of the existing file |path|; empty when the system
// cannot tell.
std::string PlatformAbsolutePath(const std::string& path);
// Whether two open files are one file, however their paths were written.
bool PlatformSameFile(const PlatformReader& a, const PlatformReader& b);
// A key that names the open file |file| however its path was written (the
// device or volume and the file's number there), for hash lookups of files
// already read; empty when the system cannot tell.
std::string PlatformFileKey(const PlatformReader& file);
// Reads the next line whole, however long (its line feed included when it
// has one); its text ends at the first NUL. |line| views the reader's
// buffer when the line came in one read, else |room|, which holds its
// pieces joined; it is valid until the next call. False at the end of the
// file, and when a read fails: then |file|.Failed is set.
bool PlatformReadLongLine(PlatformReader& file, std::string& room,
                          std::string_view& line);

#endif  // VELKORN_PLATFORM_PLATFORM_H_
