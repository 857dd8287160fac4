// Reading text files line by line, the same on every system: only the
// reads themselves are the system's (PlatformReadSome).
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/read_some.h"

namespace {

// Moves the unread rest to the front, reads more and decodes it.
void FillReader(PlatformReader& file) {
  std::vector<char>& buffer = file.Buffer;
  if (file.Start > 0) {
    std::memmove(buffer.data(), buffer.data() + file.Start,
                 file.End - file.Start);
    file.Ready -= file.Start;
    file.End -= file.Start;
    file.Start = 0;
  }
  std::ptrdiff_t n = PlatformReadSome(file.Handle, buffer.data() + file.End,
                                      buffer.size() - file.End);
  if (n < 0) {
    // Not the end of the file: what follows is unknown, so the reader
    // must not take what it has for the whole.
    file.Failed = true;
    file.AtEof = true;
    return;
  }
  if (n == 0) {
    file.AtEof = true;
  } else {
    if (file.RawCopy) {
      file.RawCopy->append(buffer.data() + file.End, static_cast<size_t>(n));
    }
    file.End += static_cast<size_t>(n);
  }
  if (file.Ends == LineEndsUnknown) {
    // Only until the first line end: then the form of the text is known.
    file.Ends = FindLineEnds(buffer.data(), file.Ready, file.End, file.AtEof);
  }
  DecodedSpan span = DecodeText(buffer.data(), file.Ready, file.End, file.AtEof,
                                file.Ends == LineEndsCr);
  file.Ready = span.Ready;
  file.End = span.End;
  file.NextNul = file.NulLimit = 0;  // the bytes have moved
}

// Where the line [start, end) of the buffer ends its text: at its first
// NUL, if it has one.
size_t TextEnd(PlatformReader& file, size_t start, size_t end) {
  if (file.NextNul < start ||
      (file.NextNul == file.NulLimit && file.NulLimit < end)) {
    const char* base = file.Buffer.data();
    const void* nul = std::memchr(base + start, '\0', file.Ready - start);
    file.NulLimit = file.Ready;
    file.NextNul = nul ? static_cast<const char*>(nul) - base : file.NulLimit;
  }
  return std::min(file.NextNul, end);
}

// The next piece of a line: at most 2,047 characters, up to and including a
// line feed. |line| is its text, ending at its first NUL; |length| is the
// whole piece.
bool ReadPiece(PlatformReader& file, std::string_view& line, size_t& length) {
  for (;;) {
    if (file.Failed) {
      return false;
    }
    const char* base = file.Buffer.data() + file.Start;
    size_t available = file.Ready - file.Start;
    const void* lf = std::memchr(base, '\n', std::min(available, kMaxLineRead));
    if (lf) {
      length = static_cast<const char*>(lf) - base + 1;
    } else if (available >= kMaxLineRead) {
      length = kMaxLineRead;
    } else if (file.AtEof) {
      if (available == 0) {
        return false;
      }
      length = available;
    } else {
      FillReader(file);
      continue;
    }
    size_t start = file.Start;
    file.Start += length;
    line = std::string_view(base, TextEnd(file, start, file.Start) - start);
    return true;
  }
}

}  // namespace

size_t PlatformReadBufferSize(size_t file_size, size_t wanted, size_t minimum) {
  // A small file needs no more room than itself: many open includes stay
  // cheap. The one byte more lets the read that finds the end fit too.
  return std::max(std::min(wanted, file_size + 1), minimum);
}

bool PlatformStartText(PlatformReader& file) {
  while (file.End < 3 && !file.AtEof) {
    FillReader(file);
  }
  const auto* head = reinterpret_cast<const unsigned char*>(file.Buffer.data());
  if (file.End >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) ||
                        (head[0] == 0xFE && head[1] == 0xFF))) {
    PlatformCloseRead(file);
    file.Refusal = ReadUtf16;
    return false;
  }
  if (file.End >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    file.Start = 3;  // exactly one mark; the text starts after it
  }
  return true;
}

bool PlatformReadLine(PlatformReader& file, std::string_view& line) {
  size_t length = 0;
  return ReadPiece(file, line, length);
}

bool PlatformReadLongLine(PlatformReader& file, std::string& room,
                          std::string_view& line) {
  std::string_view piece;
  size_t length = 0;
  if (!ReadPiece(file, piece, length)) {
    return false;
  }
  // A piece ends the line with its line feed, or as the file's last one.
  auto ends_line = [&file, &length] {
    return file.Buffer[file.Start - 1] == '\n' || length < kMaxLineRead;
  };
  if (ends_line()) {
    line = piece;  // the whole line came in one read
    return true;
  }
  room.assign(piece);
  bool cut = piece.size() < length;  // a NUL has ended the text
  while (ReadPiece(file, piece, length)) {
    if (!cut) {
      room.append(piece);
      cut = piece.size() < length;
    }
    if (ends_line()) {
      break;
    }
  }
  line = room;
  return !file.Failed;
}

size_t PlatformCompareOld(PlatformOldFile& old, std::string_view text) {
  if (!old.Same) {
    return text.size();
  }
  std::string_view raw = std::string_view(old.Raw).substr(old.RawStart);
  EncodedMatch match = MatchEncodedText(text, raw, kPlatformCrLfText);
  if (!match.Same) {
    // Nothing more to compare: the rest is read for its lines only.
    old.Same = false;
    old.Reader.RawCopy = nullptr;
    old.Raw = std::string();
    old.RawStart = 0;
    return text.size();
  }
  old.RawStart += match.RawUsed;
  // The compared bytes go once they are half of what is kept, so that
  // each byte is moved at most once on average.
  if (old.RawStart == old.Raw.size()) {
    old.Raw.clear();
    old.RawStart = 0;
  } else if (old.RawStart > old.Raw.size() / 2) {
    old.Raw.erase(0, old.RawStart);
    old.RawStart = 0;
  }
  return match.TextUsed;
}

void PlatformCloseOld(PlatformOldFile& old) {
  PlatformCloseRead(old.Reader);
  old.Raw = std::string();
  old.RawStart = 0;
}
