// The CTL file that a new one replaces, read once while the new text is
// written: for its tags, and to learn whether the new text is its own.
#ifndef VELKORN_OUTPUT_OLD_CTL_H_
#define VELKORN_OUTPUT_OLD_CTL_H_

#include <string>
#include <string_view>

#include "output/change_report.h"
#include "platform/platform.h"

struct OldCtl {
  PlatformOldState State = OldNone;
  PlatformOldFile File;
  ChangeTagSet Tags;
  std::string Room;     // a line longer than one read
  bool Failed = false;  // a read went wrong part way: the tags are not all
};

// Opens the file that |file|, just created, is to replace. |old| must stay
// where it is until FinishOldCtl.
void OpenOldCtl(OldCtl& old, const PlatformWriter& file);

// Compares |text|, the next of the new text with bare line feeds, with the
// old file, reading its lines and their tags as far as that takes.
void CompareWithOldCtl(OldCtl& old, std::string_view text);

// Reads the rest of the old file for its tags and closes it. Returns
// whether it holds exactly the new text compared with it.
bool FinishOldCtl(OldCtl& old);

#endif  // VELKORN_OUTPUT_OLD_CTL_H_
