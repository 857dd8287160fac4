// The area lines of a Husky fidoconfig file: their options, the defaults
// they start from and the groups that choose those defaults.
#ifndef VELKORN_INPUT_FIDO_AREA_H_
#define VELKORN_INPUT_FIDO_AREA_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct FidoState;
struct FidoLine;

enum FidoBase { FidoBaseSquish, FidoBaseMsg, FidoBaseJam };

// The options of an area line or a defaults line that matter here. The
// texts view the line they came from (or a FidoDefaults that keeps them).
struct FidoAreaOptions {
  std::optional<std::string_view> Group;        // -g
  std::optional<FidoBase> Base;                 // -b
  bool PassThrough = false;                     // -pass
  std::optional<std::string_view> Description;  // -d
};

// A defaults line, kept with the texts its options view.
struct FidoDefaults {
  std::string Text;         // the options as written
  std::string Description;  // a -d whose blanks had to be made single
  FidoAreaOptions Options;
};

// What an area line comes to, in the order the checks run.
enum FidoVerdict {
  FidoPassThrough,       // no message base: never written
  FidoNoPath,            // the path is missing, or an option stands there
  FidoControlCharacter,  // the tag, path or description would break the CTL
  FidoJamArea,           // a base the BBS cannot read
  FidoNoGroup,           // no -g, from the line or its defaults
  FidoAccepted
};

// Applies the area options in |text| (from an area line's fourth word on,
// or a defaults value) over |options|. A -d whose blanks must be made single
// is put together in |room|, which must outlive the options. On a defaults
// line (|defaults_line|) the word "passthrough" makes the areas pass-through.
void ParseFidoOptions(std::string_view text, FidoAreaOptions& options,
                      std::string& room, bool defaults_line = false);

// Takes an EchoArea (|echo|) or LocalArea line apart, |value| being the line
// from its tag on, and says in |result| what the area comes to.
void ApplyFidoAreaLine(FidoState& state, bool echo, std::string_view value,
                       FidoLine& result);

// The lines that set what later area lines start from.
void ApplyEchoAreaDefaults(FidoState& state, std::string_view value);
void ApplyAreaGroup(FidoState& state, std::string_view value);
void ApplyAreaGroupDefaults(FidoState& state, std::string_view value);

#endif  // VELKORN_INPUT_FIDO_AREA_H_
