// The reader of the echo areas of a Husky fidoconfig file and its includes.
#include "input/fido_config.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "input/area_groups.h"
#include "input/fido_line.h"
#include "input/group_names.h"
#include "input/squish_config.h"
#include "input/tag_set.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/run_settings.h"

namespace {

// A file being read: the main file, then each include inside it.
struct FidoFile {
  std::string Path;  // as opened, for the messages
  PlatformReader Reader;
  long long LineNumber = 0;  // per file, every physical line
};

std::string_view SeparatorsOfPaths() {
  return kPlatformHasDrives ? std::string_view("\\/:") : std::string_view("/");
}

bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) {
    return false;
  }
  if (path.front() == kPlatformSeparators[0] || path.front() == '/') {
    return true;
  }
  return kPlatformHasDrives && path.size() >= 2 && path[1] == ':';
}

std::string UpperAsciiText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - ('a' - 'A'));
    }
  }
  return upper;
}

// Ends the run when |text|, a |what| about to be used, holds a name that the
// system could not give us whole (a folder or environment variable outside
// the code page, shown with "?"): used as it is, it would name another
// file, or put another name into the CTL file.
void FinishUnlessCarried(const char* what, std::string_view text) {
  if (!PlatformCarries(text)) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "%s %s cannot be written in this system's code page!", what,
                  std::string(text).c_str());
    Finish(ExitFileNotFound);
  }
}

// Includes nest at most this deep below the main file (depth 0).
constexpr size_t kMaxIncludeDepth = 1000;

// Opens |path| on top of |files|, ending the run when it cannot be opened,
// nests too deep, or was read before (|seen| holds the key of every file
// read so far).
void OpenFidoFile(const std::string& path,
                  std::vector<std::unique_ptr<FidoFile>>& files,
                  std::unordered_set<std::string>& seen) {
  if (files.size() > kMaxIncludeDepth) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Fidoconfig file %s: includes nested too deep!",
                  path.c_str());
    Finish(ExitMissingKeyword);
  }
  FinishUnlessCarried("Path", path);
  auto file = std::make_unique<FidoFile>();
  file->Path = path;
  // The reader's buffer is small until a line needs more: a deep chain of
  // includes stays cheap.
  if (!PlatformOpenRead(path, file->Reader)) {
    FinishIfUnreadable(path, file->Reader);
    ReportMessage(FormBlankBefore, NoBeep, "Fidoconfig file %s not found!",
                  path.c_str());
    Finish(ExitFileNotFound);
  }
  std::string key = PlatformFileKey(file->Reader);
  bool again = false;
  if (!key.empty()) {
    again = !seen.insert(std::move(key)).second;
  } else {
    // No key from the system: at least no file inside itself.
    for (const std::unique_ptr<FidoFile>& open : files) {
      again = again || PlatformSameFile(open->Reader, file->Reader);
    }
  }
  if (again) {
    ReportMessage(FormBlankBefore, NoBeep,
                  "Fidoconfig file %s is included twice!", path.c_str());
    Finish(ExitMissingKeyword);
  }
  files.push_back(std::move(file));
}

// The next physical line of |file|; false at its end. A CR inside the line
// is dropped (then the line is put together in |clean|). Ends the run when
// a read fails.
bool ReadPhysicalLine(FidoFile& file, std::string& room, std::string& clean,
                      std::string_view& line) {
  if (!PlatformReadLongLine(file.Reader, room, line)) {
    if (file.Reader.Failed) {
      ReportReadError(file.Path);
    }
    return false;
  }
  ++file.LineNumber;
  if (std::memchr(line.data(), '\r', line.size())) {
    clean.clear();
    for (char c : line) {
      if (c != '\r') {
        clean += c;
      }
    }
    line = clean;
  }
  return true;
}

std::string_view WithoutLineFeed(std::string_view line) {
  return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1)
                                              : line;
}

void StartState(FidoState& state, const std::string& main_path) {
  std::string absolute = PlatformAbsolutePath(main_path);
  StartFidoState(state, kPlatformOsName,
                 absolute.empty() ? FidoIncludePath(main_path, "")
                                  : FidoConfigDir(absolute));
  state.EnvironmentIgnoresCase = kPlatformEnvironmentIgnoresCase;
  for (auto& [name, value] : PlatformEnvironment()) {
    std::string key = name;
    if (kPlatformEnvironmentIgnoresCase) {
      for (char& c : key) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
      }
    }
    state.Environment.emplace(std::move(key), std::move(value));
  }
}

// Keeps an accepted area of group |group|.
void KeepFidoArea(const FidoLine& line, std::uint32_t group) {
  // Each of them goes into the CTL file: the tag as the name by which the
  // BBS passes the area's mail to the tosser.
  FinishUnlessCarried("Tag", line.Tag);
  FinishUnlessCarried("Path", line.Path);
  if (line.Description) {
    FinishUnlessCarried("Description", *line.Description);
  }
  AreaLine area;
  area.Kind = AcceptedLine;
  area.Tag = line.Tag;
  area.Path = line.Path;
  area.Description = line.Description;
  area.Squish = line.Squish;
  Settings.AreaList.push_back(MakeAreaDef(area, group, Settings.Texts));
  if (Settings.ProgressDots) {
    PrintConsole(".");
  }
}

}  // namespace

std::string FidoIncludePath(std::string_view main_path, std::string_view file) {
  if (IsAbsolutePath(file)) {
    return std::string(file);
  }
  std::string_view main = TrimFileName(main_path);
  size_t cut = main.find_last_of(SeparatorsOfPaths());
  std::string path(cut == std::string_view::npos ? std::string_view()
                                                 : main.substr(0, cut + 1));
  path += file;
  return path;
}

std::string FidoConfigDir(std::string_view absolute) {
  size_t cut = absolute.find_last_of(SeparatorsOfPaths());
  std::string dir(absolute.substr(0, cut == std::string_view::npos ? 0 : cut));
  dir += kPlatformSeparators[0];  // the system's own
  return dir;
}

void ReadFidoConfig() {
  const std::string& main_path = *Settings.FidoConfigPath;
  PrintConsole(FormatText("%s Opening fidoconfig file %s\n",
                          kPlatformProgressMark, main_path.c_str()));
  std::vector<std::unique_ptr<FidoFile>> files;
  std::unordered_set<std::string> seen_files;
  OpenFidoFile(main_path, files, seen_files);
  FidoState state;
  StartState(state, main_path);
  GroupNameIndex names = IndexGroupNames(Settings.Groups);
  // An area line takes at least "EchoArea a b -g c" and its line end.
  ReserveAreaList(files.back()->Reader.Size, 18);

  TagSet tags;
  std::string room;      // a line longer than one read
  std::string clean;     // a line without its CRs
  std::string joined;    // a continued line, its lines joined
  std::string_view raw;  // the line as the file holds it
  while (!files.empty()) {
    FidoFile& file = *files.back();
    if (!ReadPhysicalLine(file, room, clean, raw)) {
      PlatformCloseRead(file.Reader);
      files.pop_back();
      continue;
    }
    long long line_number = file.LineNumber;
    // A space and a backslash at the end join the next line, the space
    // staying; on the last line they join nothing.
    if (ContinuesFidoLine(WithoutLineFeed(raw))) {
      joined.assign(raw);
      std::string_view next;
      while (ContinuesFidoLine(WithoutLineFeed(joined)) &&
             ReadPhysicalLine(file, room, clean, next)) {
        joined.resize(WithoutLineFeed(joined).size() - 1);
        joined += next;
      }
      raw = joined;
    }
    FidoLine line = ReadFidoLine(state, WithoutLineFeed(raw));
    if (line.CommandLeftOut) {
      ReportMessage(FormLine, NoBeep, "Command in line %lli of %s not run!",
                    line_number, file.Path.c_str());
    }
    if (line.Kind == FidoInclude) {
      OpenFidoFile(FidoIncludePath(main_path, line.Include), files, seen_files);
    } else if (line.Kind == FidoArea) {
      // Every area line the tosser takes counts, also one left out here.
      if (line.Verdict != FidoNoPath && !AddTag(tags, line.Tag)) {
        ReportMessage(FormLine, NoBeep,
                      "Area %s is defined again in line %lli of %s; it is left "
                      "out!",
                      UpperAsciiText(line.Tag).c_str(), line_number,
                      file.Path.c_str());
        continue;
      }
      switch (line.Verdict) {
      case FidoPassThrough:
        break;  // no message base to show
      case FidoNoPath:
        ReportMessage(FormLine, NoBeep,
                      "Missing path in line %lli of %s!\n%s\nLine is beeing "
                      "ignored!\n",
                      line_number, file.Path.c_str(), std::string(raw).c_str());
        break;
      case FidoControlCharacter:
        ReportMessage(FormLine, NoBeep,
                      "Control character in line %lli of %s!\n%s\nLine is "
                      "beeing ignored!\n",
                      line_number, file.Path.c_str(), std::string(raw).c_str());
        break;
      case FidoJamArea:
        ReportMessage(
            FormLine, NoBeep,
            "Area %s is a Jam area, which the BBS cannot read; it is left out!",
            UpperAsciiText(line.Tag).c_str());
        break;
      case FidoNoGroup:
        if (Settings.DefaultGroup != kNoGroup) {
          KeepFidoArea(line, Settings.DefaultGroup);
          break;
        }
        ReportMessage(FormLine, NoBeep,
                      "Missing group in line %lli of %s!\n%s\nLine is beeing "
                      "ignored!\n",
                      line_number, file.Path.c_str(), std::string(raw).c_str());
        break;
      case FidoAccepted:
        if (std::uint32_t group = FindGroupName(names, line.Group);
            group != kNoGroup) {
          KeepFidoArea(line, group);
        } else {
          ReportNoGroupBlock(line.Group, line_number, file.Path, raw);
        }
        break;
      }
    }
  }
  if (Settings.ProgressDots && !Settings.AreaList.empty()) {
    PrintConsole("\n");
  }
}
