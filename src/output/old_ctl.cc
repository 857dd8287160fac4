// The CTL file that a new one replaces.
#include "output/old_ctl.h"

#include <optional>

namespace {

// Reads the next line of the old file and keeps its tag. False at its end,
// and when a read fails (then Failed is set and nothing more is compared).
bool ReadOldLine(OldCtl& old) {
  std::string_view line;
  if (!PlatformReadLongLine(old.File.Reader, old.Room, line)) {
    if (old.File.Reader.Failed) {
      old.Failed = true;
      old.File.Same = false;
    }
    return false;
  }
  if (std::optional<std::string_view> tag = TagOfCtlLine(line)) {
    AddOldTag(old.Tags, *tag);
  }
  return true;
}

// Whether bytes were read beyond those compared.
bool ReadBeyond(const OldCtl& old) {
  return old.File.Raw.size() > old.File.RawStart;
}

// The old file is longer than the new text: the rest is read for its tags
// only.
void StopComparing(OldCtl& old) {
  old.File.Same = false;
  old.File.Reader.RawCopy = nullptr;
  old.File.Raw = std::string();
  old.File.RawStart = 0;
}

}  // namespace

void OpenOldCtl(OldCtl& old, const PlatformWriter& file) {
  old.State = PlatformOpenOld(file, old.File);
}

void CompareWithOldCtl(OldCtl& old, std::string_view text) {
  if (old.State != OldOpened || old.Failed) {
    return;
  }
  for (;;) {
    text.remove_prefix(PlatformCompareOld(old.File, text));
    if (text.empty()) {
      return;
    }
    // Each line read brings the bytes of the next read nearer.
    if (!ReadOldLine(old)) {
      old.File.Same = false;  // the old file is the shorter
      return;
    }
  }
}

bool FinishOldCtl(OldCtl& old) {
  if (old.State != OldOpened) {
    return false;
  }
  // Bytes beyond the new text, read already or still to come: the old
  // file is the longer.
  while (!old.Failed && ReadOldLine(old)) {
    if (ReadBeyond(old)) {
      StopComparing(old);
    }
  }
  bool same = old.File.Same && !old.Failed && !ReadBeyond(old);
  PlatformCloseOld(old.File);
  return same;
}
