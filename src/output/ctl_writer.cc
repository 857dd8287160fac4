// The writer of the Maximus message-area control file (CTL).
#include "output/ctl_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "run/report.h"

namespace {

constexpr std::string_view kDashes =
    "% -------------------------------------------------------------------"
    "------\n";
// Large enough that writes are few, small enough to stay in the cache
// between filling and writing.
constexpr size_t kOutputSize = 1 << 18;
// How far ahead the loops touch the records they will read.
constexpr size_t kPrefetchAhead = 8;

// An absent value reads as printf shows a null text.
std::string_view ValueOrNull(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view("(null)");
}

// An area block is these fixed texts with the area's name, description,
// path and tag between them. The group's values are part of the fixed
// texts, so that a group's frame is made once for all its areas.
struct BlockFrame {
  std::string BeforeName;
  std::string BeforeDesc;
  std::string BeforePath;
  std::string BeforeTag;
  std::string AfterTag;     // a Squish-format area
  std::string AfterMsgTag;  // a *.MSG area
};

BlockFrame MakeBlockFrame(const GroupDef& group) {
  BlockFrame frame;
  frame.BeforeName = "MsgArea ";
  frame.BeforeDesc = "\n        ACS     ";
  frame.BeforeDesc += ValueOrNull(group.Acs);
  frame.BeforeDesc += "\n        Desc    ";
  frame.BeforePath = "\n        Path    ";
  frame.BeforeTag = "\n        Origin  ";
  frame.BeforeTag += ValueOrNull(group.Origin);
  frame.BeforeTag += "\n        Tag     ";
  std::string style = "\n        Style   ";
  style += ValueOrNull(group.Style);
  frame.AfterTag = style + "\nEnd MsgArea\n\n";
  frame.AfterMsgTag = style + " *.MSG\nEnd MsgArea\n\n";
  return frame;
}

// Hands the pieces of one area block to |put| in order: each piece with
// whether it is one of the area's values (true) or a part of the frame.
template <typename Put>
void PutAreaBlock(const BlockFrame& frame, const AreaDef& area, Put&& put) {
  put(frame.BeforeName, false);
  put(area.Name, true);
  put(frame.BeforeDesc, false);
  put(area.Description.value_or(area.Tag), true);
  put(frame.BeforePath, false);
  put(area.Path, true);
  put(frame.BeforeTag, false);
  put(area.Tag, true);
  put(area.Squish ? frame.AfterTag : frame.AfterMsgTag, false);
}

// The frame in file form, every LF already a CR LF.
BlockFrame EncodeFrame(const BlockFrame& frame) {
  BlockFrame encoded;
  AppendEncodedText(encoded.BeforeName, frame.BeforeName);
  AppendEncodedText(encoded.BeforeDesc, frame.BeforeDesc);
  AppendEncodedText(encoded.BeforePath, frame.BeforePath);
  AppendEncodedText(encoded.BeforeTag, frame.BeforeTag);
  AppendEncodedText(encoded.AfterTag, frame.AfterTag);
  AppendEncodedText(encoded.AfterMsgTag, frame.AfterMsgTag);
  return encoded;
}

// The CTL text on its way to the file, put together in file form: the area
// blocks are the bulk of a large file, and composing them straight into
// one buffer saves a second pass that would turn LF into CR LF.
struct CtlOutput {
  PlatformWriter File;
  std::unique_ptr<char[]> Buffer;
  char* At = nullptr;
  char* End = nullptr;
};

void FlushOutput(CtlOutput& out) {
  char* begin = out.Buffer.get();
  PlatformWriteEncoded(out.File, std::string_view(begin, out.At - begin));
  out.At = begin;
}

// An area block is a dozen pieces of a few dozen bytes each, too short for
// a call to memcpy and memchr to pay. These copy and look at them in place.
void CopyBytes(char* to, const char* from, size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) {
      std::memcpy(to + i, from + i, 16);
    }
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

bool HasLineFeed(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  size_t n = text.size();
  if (n < 8) {
    return std::memchr(text.data(), '\n', n) != nullptr;
  }
  for (size_t at = 0;; at += 8) {
    at = std::min(at, n - 8);
    uint64_t bytes;
    std::memcpy(&bytes, text.data() + at, sizeof bytes);
    bytes ^= kOnes * '\n';
    if (((bytes - kOnes) & ~bytes & (kOnes << 7)) != 0) {
      return true;
    }
    if (at == n - 8) {
      return false;
    }
  }
}

char* CopyInto(char* at, std::string_view text) {
  CopyBytes(at, text.data(), text.size());
  return at + text.size();
}

// Copies |text| to |at|, each LF as CR LF; returns the end of the copy.
char* EncodeInto(char* at, std::string_view text) {
  if (!HasLineFeed(text)) {
    return CopyInto(at, text);
  }
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    size_t plain =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data())
           : text.size();
    at = CopyInto(at, text.substr(0, plain));
    if (!lf) {
      break;
    }
    *at++ = '\r';
    *at++ = '\n';
    text.remove_prefix(plain + 1);
  }
  return at;
}

// Puts LF text of any length.
void PutText(CtlOutput& out, std::string_view text) {
  // Half a buffer at a time: in file form it takes at most twice its size.
  while (!text.empty()) {
    std::string_view part = text.substr(0, kOutputSize / 2);
    if (2 * part.size() > static_cast<size_t>(out.End - out.At)) {
      FlushOutput(out);
    }
    out.At = EncodeInto(out.At, part);
    text.remove_prefix(part.size());
  }
}

void PutAreaBlockFast(CtlOutput& out, const BlockFrame& frame,
                      const BlockFrame& encoded, const AreaDef& area) {
  size_t room = 0;
  PutAreaBlock(encoded, area, [&](std::string_view text, bool value) {
    room += value ? 2 * text.size() : text.size();
  });
  if (room > static_cast<size_t>(out.End - out.At)) {
    FlushOutput(out);
    if (room > kOutputSize) {
      // Only a record made of huge texts gets here.
      std::string text;
      PutAreaBlock(frame, area,
                   [&](std::string_view piece, bool) { text += piece; });
      PutText(out, text);
      return;
    }
  }
  char* at = out.At;
  PutAreaBlock(encoded, area, [&](std::string_view text, bool value) {
    at = value ? EncodeInto(at, text) : CopyInto(at, text);
  });
  out.At = at;
}

// The bytes around |p|, as an address to prefetch; never dereferenced.
const void* Near(const void* p, intptr_t offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + offset);
}

// Starts loading the record of an area and the texts after it, where the
// reader keeps them.
void PrefetchArea(const AreaDef* area) {
  for (intptr_t offset = 0; offset < 256; offset += 64) {
    __builtin_prefetch(Near(area, offset));
  }
}

void ReportCreateError(const std::string& path) {
  ReportMessage(FormBreakBefore, NoBeep, "Error creating file %s\n",
                path.c_str());
  Finish(ExitCannotCreate);
}

}  // namespace

LetterIndex GroupAreasByLetter(const std::vector<AreaDef*>& areas) {
  LetterIndex index;
  size_t n = areas.size();
  // The records are read once, in list order, which after a sort is far
  // from memory order; the letters are then at hand for the second pass.
  std::unique_ptr<unsigned char[]> letters =
      std::make_unique_for_overwrite<unsigned char[]>(n);
  for (size_t i = 0; i < n; ++i) {
    if (i + kPrefetchAhead < n) {
      __builtin_prefetch(&areas[i + kPrefetchAhead]->Group);
    }
    letters[i] = static_cast<unsigned char>(areas[i]->Group);
    ++index.Start[letters[i] + 1];
  }
  for (size_t c = 1; c < index.Start.size(); ++c) {
    index.Start[c] += index.Start[c - 1];
  }
  std::array<size_t, 256> next;
  std::copy(index.Start.begin(), index.Start.end() - 1, next.begin());
  index.Areas.reserve(n);
  PlatformAdviseLargeTable(index.Areas.data(), n * sizeof(const AreaDef*));
  index.Areas.resize(n);
  for (size_t i = 0; i < n; ++i) {
    index.Areas[next[letters[i]]++] = areas[i];
  }
  return index;
}

std::span<const AreaDef* const> AreasOfLetter(const LetterIndex& index,
                                              char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  return std::span<const AreaDef* const>(index.Areas.data() + index.Start[c],
                                         index.Start[c + 1] - index.Start[c]);
}

void AppendCtlHeader(std::string& out) {
  out += "% File created by VELKORN ";
  out += kVersionText;
  out += " -- ";
  out += kNoticeText;
  out += "\n\n\n";
}

void AppendDivisionHeader(std::string& out, const GroupDef& group) {
  out += kDashes;
  out += ValueOrNull(group.Division);
  out += "\n\n";
}

void AppendDivisionEnd(std::string& out) {
  out += "MsgDivisionEnd\n";
  out += kDashes;
  out += '\n';
}

void AppendAreaBlock(std::string& out, const GroupDef& group,
                     const AreaDef& area) {
  PutAreaBlock(MakeBlockFrame(group), area,
               [&](std::string_view text, bool) { out += text; });
}

void WriteCtlFile() {
  const std::string& path = *Settings.CtlPath;
  PrintConsole(FormatText("\xfe Writing Maximus CTL file %s\n", path.c_str()));
  CtlOutput out;
  if (!PlatformCreateFile(path, out.File)) {
    ReportCreateError(path);
  }
  out.Buffer = std::make_unique_for_overwrite<char[]>(kOutputSize);
  out.At = out.Buffer.get();
  out.End = out.At + kOutputSize;
  std::string text;
  AppendCtlHeader(text);
  PutText(out, text);
  LetterIndex index = GroupAreasByLetter(Settings.AreaList);
  int area_count = 0;
  int division_count = 0;
  bool division_written = false;
  for (GroupDef& group : Settings.Groups) {
    std::span<const AreaDef* const> areas = AreasOfLetter(index, group.Letter);
    if (areas.empty()) {
      continue;
    }
    if (!group.Opened) {
      text.clear();
      if (division_written) {
        AppendDivisionEnd(text);
      }
      AppendDivisionHeader(text, group);
      PutText(out, text);
      ++division_count;
      division_written = true;
      group.Opened = true;
    }
    BlockFrame frame = MakeBlockFrame(group);
    BlockFrame encoded = EncodeFrame(frame);
    for (size_t i = 0; i < areas.size(); ++i) {
      if (i + kPrefetchAhead < areas.size()) {
        PrefetchArea(areas[i + kPrefetchAhead]);
      }
      PutAreaBlockFast(out, frame, encoded, *areas[i]);
    }
    area_count += static_cast<int>(areas.size());
  }
  if (division_written) {
    text.clear();
    AppendDivisionEnd(text);
    PutText(out, text);
  }
  FlushOutput(out);
  if (!PlatformCloseWrite(out.File)) {
    ReportCreateError(path);  // the old file is still in place
  }
  ReportMessage(FormBlankAfter, NoBeep,
                "Added %i Areas in %i different divisions.", area_count,
                division_count);
}
