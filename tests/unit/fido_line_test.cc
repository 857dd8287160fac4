// The line logic of fidoconfig files: comments, continuation, expansion,
// conditions, area options and defaults.
#include "input/fido_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "input/fido_config.h"
#include "platform/platform.h"

namespace {

TEST(FidoLineTest, Continuation) {
  const struct {
    std::string_view line;
    bool continues;
  } cases[] = {
      {"EchoArea A /a \\", true},
      {"EchoArea A /a\t\\", false},  // a space, not a tab
      {"EchoArea A C:\\", false},    // a path, not a continuation
      {"EchoArea A /a \\ ", false},
      {"\\", false},
      {" \\", true},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContinuesFidoLine(c.line), c.continues) << c.line;
  }
}

// The comment character counts only with a blank or the line's start before it and a blank or the
// line's end after it, so C# and #y stay. Quotes give no protection: the description "C # sharp"
// is cut in its middle. Blanks around what is left go too, and a line that is all comment becomes
// empty.
TEST(FidoLineTest, Comments) {
  const struct {
    std::string_view line;
    // Passed with each case because a CommentChar line can change it in mid-file; the other
    // character is then ordinary text, as "# kept" shows under ';'.
    char comment_char;
    std::string_view text;
  } cases[] = {
      {"# a comment", '#', ""},
      {"  \t# indented", '#', ""},
      {"EchoArea A /a # links", '#', "EchoArea A /a"},
      {"EchoArea A /a\t#", '#', "EchoArea A /a"},
      {"EchoArea C# /a", '#', "EchoArea C# /a"},
      {"EchoArea x #y", '#', "EchoArea x #y"},
      {"EchoArea A /a -d \"C # sharp\"", '#', "EchoArea A /a -d \"C"},
      {"EchoArea A /a ; old", '#', "EchoArea A /a ; old"},
      {"EchoArea A /a ; old", ';', "EchoArea A /a"},
      {"; old", ';', ""},
      {"# kept", ';', "# kept"},
      {"  EchoArea A /a  \t", '#', "EchoArea A /a"},
      {"", '#', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripFidoComment(c.line, c.comment_char), c.text) << c.line;
  }
}

// A name runs from '[' to the next ']', and an unknown one expands to nothing. Brackets or
// backquotes without a partner stay as they are, while a pair of backquotes goes together with the
// text between them. The start of the state supplies the values of OS, module and configdir used
// here.
TEST(FidoLineTest, Expansion) {
  FidoState state;
  StartFidoState(state, "UNIX", "/etc/fido/");
  // Variables are found in any case, so both [base] and [BASE] reach this entry. The environment
  // holds a "base" as well, to show that a variable comes before it.
  state.Variables["base"] = "/var/spool";
  // Environment names must match in case: [HOME] gives the directory, but [home] is unknown and
  // leaves an empty string.
  state.Environment["HOME"] = "/home/sysop";
  state.Environment["base"] = "not this";
  const struct {
    std::string_view text;
    std::string_view expanded;
    // The expected return value, true when a backquoted command was dropped. An unpaired backquote
    // drops nothing and so gives false.
    bool command;
  } cases[] = {
      {"EchoArea A [base]/a", "EchoArea A /var/spool/a", false},
      {"EchoArea A [BASE]/a", "EchoArea A /var/spool/a", false},
      {"include [configdir]areas", "include /etc/fido/areas", false},
      {"if [OS]==UNIX", "if UNIX==UNIX", false},
      {"x [HOME] [home]", "x /home/sysop ", false},
      {"x [module][nothing]y", "x hpty", false},
      {"x [unclosed", "x [unclosed", false},
      {"x ] [a [base]", "x ] ", false},  // the name is "a [base"
      {"x `date` y", "x  y", true},
      {"x `a` `b`", "x  ", true},
      {"x `unpaired", "x `unpaired", false},
      {"x [base]`cmd`[base]", "x /var/spool/var/spool", true},
      {"no brackets", "no brackets", false},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(ExpandFidoLine(c.text, state, out), c.command) << c.text;
    EXPECT_EQ(out, c.expanded) << c.text;
  }
}

// Both sides are compared without regard to case or the blanks around the operator; "=~" and "!~"
// take the right side as a pattern. A leading "not" in any case turns the result round. Two empty
// sides are equal, so "==" holds, while text without an operator does not.
TEST(FidoLineTest, Conditions) {
  const struct {
    std::string_view expression;
    bool holds;
  } cases[] = {
      {"UNIX==UNIX", true},
      {"unix == UNIX", true},
      {"UNIX==WIN", false},
      {"UNIX!=WIN", true},
      {"UNIX!=unix", false},
      {"hpt=~h*", true},
      {"hpt=~x*", false},
      {"hpt!~x*", true},
      {"not UNIX==UNIX", false},
      {"NOT UNIX==WIN", true},
      {"==", true},
      {"UNIX", false},  // no operator
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FidoConditionHolds(c.expression), c.holds) << c.expression;
  }
}

// The optional fields keep "not given" apart from "given but empty": -d "" yields an empty
// description, a bare -d none at all. A base that is not recognised, such as hudson, also counts
// as not given.
struct OptionCase {
  std::string_view text;
  std::optional<std::string_view> group;
  std::optional<FidoBase> base;
  bool pass_through;
  std::optional<std::string_view> description;
};

// Option names ignore case, but a group keeps the case it was written in, and the last -g wins. An
// option that takes a word takes the next one whatever it looks like: in "-lr -g -lw 5" the -g
// belongs to -lr, so no group is set. A quoted description ends at a quote followed by a blank or
// the end, which is why "a"b" gives a"b.
TEST(FidoLineTest, Options) {
  using std::nullopt;
  const OptionCase cases[] = {
      {"-g Fido -b Squish -d word", "Fido", FidoBaseSquish, false, "word"},
      {"-G fido -B MSG", "fido", FidoBaseMsg, false, nullopt},
      {"-b jam", nullopt, FidoBaseJam, false, nullopt},
      {"-b hudson -g A", "A", nullopt, false, nullopt},
      {"-pass -b squish", nullopt, FidoBaseSquish, true, nullopt},
      {"-PASS", nullopt, nullopt, true, nullopt},
      // Words taken by options are not read as options.
      {"-a 2:5020/1 -p 14 -$m 300 -g X", "X", nullopt, false, nullopt},
      {"-lr -g -lw 5", nullopt, nullopt, false, nullopt},
      {"-tooOld -b -dupeCheck del", nullopt, nullopt, false, nullopt},
      {"-scan -pass", nullopt, nullopt, false, nullopt},
      {"-dupeHistory 7 -hide -nopause -g Y 2:5020/1", "Y", nullopt, false,
       nullopt},
      {"-g", nullopt, nullopt, false, nullopt},
      {"-g A -g B", "B", nullopt, false, nullopt},
      {"-d \"Two words\" -g A", "A", nullopt, false, "Two words"},
      {"-d \"Runs  of\t\tblanks \"", nullopt, nullopt, false,
       "Runs of blanks "},
      {"-d \"\" -g A", "A", nullopt, false, ""},
      {"-d \"", nullopt, nullopt, false, ""},
      {"-d \"unclosed quote -g A", nullopt, nullopt, false,
       "unclosed quote -g A"},
      {"-d \"a\"b\" -g A", "A", nullopt, false, "a\"b"},
      {"-d \" lead\"", nullopt, nullopt, false, " lead"},
      {"-d x\"y -g A", "A", nullopt, false, "x\"y"},
      {"-d", nullopt, nullopt, false, nullopt},
  };
  for (const auto& c : cases) {
    // New for each case, so that an option found in one text cannot show up in the next.
    FidoAreaOptions options;
    // A description whose runs of blanks shrink to one space is no longer a slice of the input, so
    // the parser is handed a string to work in. It stays in scope until the comparisons below are
    // done.
    std::string room;
    ParseFidoOptions(c.text, options, room);
    EXPECT_EQ(options.Group, c.group) << c.text;
    EXPECT_EQ(options.Base, c.base) << c.text;
    EXPECT_EQ(options.PassThrough, c.pass_through) << c.text;
    EXPECT_EQ(options.Description, c.description) << c.text;
  }
}

// Reads |text| line by line and lists what came of each area, include and
// backquoted command.
std::string ReadLines(std::string_view text) {
  // One state serves the whole text: variables, open conditions, defaults, area groups and the
  // comment character set by one line act on those after it. Lines must therefore be read in
  // order.
  FidoState state;
  StartFidoState(state, "UNIX", "/etc/fido/");
  state.Environment["FROM_ENV"] = "yes";
  // The loop below splits the text at line feeds, so a value like this is how one gets inside a
  // line, to be found only after expansion.
  state.Environment["NL"] = "a\nb";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack its line feed. With "a\nb" the second round starts at 2 and ends at
    // 3, then moves to 4, past the size, and the loop stops. A final line feed adds no empty line.
    if (end == std::string_view::npos) {
      end = text.size();
    }
    FidoLine line = ReadFidoLine(state, text.substr(at, end - at));
    at = end + 1;
    // Checked apart from the kind, since a line can lose a command and still be an area: "EchoArea
    // a /a -g `id -g`A" reads "command; a /a A squish; ".
    if (line.CommandLeftOut) {
      out += "command; ";
    }
    if (line.Kind == FidoInclude) {
      out += "include " + std::string(line.Include) + "; ";
    }
    // Lines such as set, if or EchoAreaDefaults leave no entry of their own; their effect shows in
    // the areas read later.
    if (line.Kind != FidoArea) {
      continue;
    }
    out += std::string(line.Tag);
    // An area has one verdict even when several reasons apply: "EchoArea s /s -b jam" has no group
    // either, yet reads only "s jam".
    switch (line.Verdict) {
    case FidoPassThrough:
      out += " pass";
      break;
    case FidoNoPath:
      out += " nopath";
      break;
    case FidoControlCharacter:
      out += " control";
      break;
    case FidoJamArea:
      out += " jam";
      break;
    case FidoNoGroup:
      out += " nogroup";
      break;
    case FidoAccepted:
      out += " " + std::string(line.Path) + " " + std::string(line.Group) +
             (line.Squish ? " squish" : " msg");
      // The quotes make blanks at either end visible and would tell an empty description from an
      // absent one.
      if (line.Description) {
        out += " \"" + std::string(*line.Description) + "\"";
      }
      break;
    }
    out += "; ";
  }
  return out;
}

// Each case is a small file read from a fresh state. Skipped branches still have their if and
// endif lines counted: under "if 1==2" the inner "if 1==1" opens nothing, and its endif closes
// only itself, so the outer else is matched correctly and only d is read. In an elseif chain the
// first condition that holds wins, and later true ones are passed over.
TEST(FidoLineTest, Files) {
  const struct {
    // In the defaults case, a is Squish because no defaults were read yet. "-g D" without -b makes
    // b *.MSG, while c has its own -b and the LocalArea l ignores defaults. The next defaults line
    // replaces the first whole, so d has lost group D and is refused.
    std::string_view text;
    // In the first AreaGroup case, /1 is read before X has defaults and takes D. From /2 on X
    // supplies XG and Squish, also for su.x, which Y matches too but X matched first. The
    // LocalArea fido.x matches X's pattern yet keeps to its own options.
    std::string_view read;
  } cases[] = {
      // Areas and the lines that are never areas.
      {"EchoArea fido.ger /m/fg -g F 2:5020/1\n"
       "LocalArea local /m/l -g L -b msg -d local\n"
       "NetmailArea netmail /m/n -g F\nBadArea bad /m/b -g F\n"
       "DupeArea dupe /m/d -g F\nNetArea n /m/n -g F\n",
       "fido.ger /m/fg F squish; local /m/l L msg \"local\"; "},
      {"echoarea a /a -g A\nECHOAREA b /b -g B\n",
       "a /a A squish; b /b B squish; "},
      // Pass-through, then Jam, then the group.
      {"EchoArea p passthrough -g A\nEchoArea q PassThrough\n"
       "EchoArea r /r -pass -b jam\nEchoArea s /s -b jam\nEchoArea t /t\n",
       "p pass; q pass; r pass; s jam; t nogroup; "},
      // -b does not undo pass-through.
      {"EchoArea p /p -pass -b squish -g A\n", "p pass; "},
      // Defaults: replaced, cleared, and *.MSG once any has been read.
      {"EchoArea a /a -g A\nEchoAreaDefaults -g D -d \"the  default\"\n"
       "EchoArea b /b\nEchoArea c /c -g C -b squish -d own\n"
       "LocalArea l /l -g L\nEchoAreaDefaults -b squish\nEchoArea d /d\n"
       "EchoAreaDefaults off\nEchoArea e /e -g E\n"
       "EchoAreaDefaults -g G\nEchoAreaDefaults\nEchoArea f /f -g F\n",
       "a /a A squish; b /b D msg \"the default\"; c /c C squish \"own\"; "
       "l /l L squish; d nogroup; e /e E msg; f /f F msg; "},
      {"EchoAreaDefaults -pass\nEchoArea a /a -g A\nLocalArea l /l -g L\n",
       "a pass; l /l L squish; "},
      // Group defaults take the place of EchoAreaDefaults; the first
      // matching AreaGroup counts, and one without defaults changes nothing.
      {"EchoAreaDefaults -g D\nAreaGroup X fido.*,su.*\n"
       "AreaGroup Y fido.ger su.x\nAreaGroup Z other\n"
       "EchoArea fido.ger /1\nAreaGroupDefaults X -g XG -b squish\n"
       "AreaGroupDefaults Y -g YG\nEchoArea FIDO.GER /2\nEchoArea su.x /3\n"
       "EchoArea other /4\nEchoArea z /5\nLocalArea fido.x /6 -g L\n",
       "fido.ger /1 D msg; FIDO.GER /2 XG squish; su.x /3 XG squish; "
       "other /4 D msg; z /5 D msg; fido.x /6 L squish; "},
      {"AreaGroup Y exact\nAreaGroup X ex*\nAreaGroupDefaults X -g XG\n"
       "AreaGroupDefaults Y -g YG\nEchoArea exact /1\nEchoArea extra /2\n",
       "exact /1 YG squish; extra /2 XG squish; "},
      // Variables and the environment.
      {"set base = /var/m\nEchoArea a [base]/a -g A\nset base=\"/q\"\n"
       "EchoArea b [BASE]/b -g A -d \"[base]\"\nset base=\n"
       "EchoArea c [base]/c -g [from_env][FROM_ENV]\nset nothing\n",
       "a /var/m/a A squish; b /q/b A squish \"/q\"; c /c yes squish; "},
      // Conditions, nested, and read inside skipped branches too.
      {"if [OS]==UNIX\nEchoArea a /a -g A\nelse\nEchoArea b /b -g A\n"
       "endif\nif not [os]==unix\nEchoArea c /c -g A\n"
       "elseif 1==2\nEchoArea d /d -g A\nelif x=~X*\nEchoArea e /e -g A\n"
       "elseif 1==1\nEchoArea f /f -g A\nelse\nEchoArea g /g -g A\nendif\n",
       "a /a A squish; e /e A squish; "},
      {"if 1==2\nif 1==1\nEchoArea a /a -g A\nelse\nEchoArea b /b -g A\n"
       "endif\nEchoArea c /c -g A\nelse\nEchoArea d /d -g A\nendif\n"
       "ifdef FROM_ENV\nEchoArea e /e -g A\nendif\nifndef OS\n"
       "EchoArea f /f -g A\nendif\nifdef nothing\nEchoArea g /g -g A\n"
       "else\nEchoArea h /h -g A\nendif\n",
       "d /d A squish; e /e A squish; h /h A squish; "},
      {"else\nendif\nEchoArea a /a -g A\nif nothing\nEchoArea b /b -g A\n"
       "endif\n",
       "a /a A squish; "},
      // Commands: dropped with a warning, but not in comments or skipped
      // branches.
      {"EchoArea a /a -g `id -g`A\n# `reboot`\nif 1==2\nEchoArea `x` b\n"
       "endif\nEchoArea b /b -g B # `not`\nEchoArea c /c -g C `\n",
       "command; a /a A squish; b /b B squish; c /c C squish; "},
      // CommentChar, from its line on.
      {"CommentChar ;\nEchoArea a /a -g A ; old\nEchoArea b /b -g #B\n"
       "CommentChar x\n; EchoArea c /c -g C\nCommentChar !\n"
       "EchoArea d /d -g D ! x\n",
       "a /a A squish; b /b #B squish; d /d D squish; "},
      // Pass-through defaults, by the word; an area's -b keeps them.
      {"EchoAreaDefaults -g D passthrough\nEchoArea a /a -b squish\n"
       "EchoArea b\nLocalArea l /l -g L\n"
       "EchoAreaDefaults -d \"not passthrough\" -g D\nEchoArea c /c\n",
       "a pass; b pass; l /l L squish; c /c D msg \"not passthrough\"; "},
      // Group defaults start from a copy of the EchoAreaDefaults in force,
      // their description left out: the area takes the one in force at
      // its own line, unless the group's line gives one.
      {"EchoAreaDefaults -g D -d first\nAreaGroup G1 a.*\n"
       "AreaGroupDefaults G1 -b squish\nEchoArea a.x /1\n"
       "EchoAreaDefaults -g E -d later\nEchoArea a.y /2\n"
       "AreaGroup G2 b.*\nAreaGroupDefaults G2 -g G -d group\n"
       "EchoArea b.x /3\nEchoArea b.y /4 -d own\n",
       "a.x /1 D squish \"first\"; a.y /2 D squish \"later\"; "
       "b.x /3 G msg \"group\"; b.y /4 G msg \"own\"; "},
      // Before any EchoAreaDefaults line the copy gives Squish.
      {"AreaGroup G b.*\nAreaGroupDefaults G -g G\nEchoAreaDefaults -g D\n"
       "EchoArea b.x /1\nEchoArea c /2\n",
       "b.x /1 G squish; c /2 D msg; "},
      // Group names ignore case; a name given again adds its patterns in
      // its first place; blanks, tabs and commas separate patterns.
      {"AreaGroup fidonet fido.*\nAreaGroup Other fido.ger,tag\n"
       "AreaGroup FIDONET su.*,ru.*\tcz.* tag\n"
       "AreaGroupDefaults FidoNet -g F\nAreaGroupDefaults OTHER -g O\n"
       "EchoArea fido.ger /1\nEchoArea su.x /2\nEchoArea CZ.y /3\n"
       "EchoArea tag /4\n",
       "fido.ger /1 F squish; su.x /2 F squish; CZ.y /3 F squish; "
       "tag /4 F squish; "},
      // set takes the quoted text up to the first quote not after a
      // backslash; an unclosed one runs to the end.
      {"set A=\"quoted\" rest\nset B=\"unclosed\nset C=\"x\\\"y\" z\n"
       "EchoArea a /[A] -g [B] -d [C]\n",
       "a /quoted unclosed squish \"x\\\"y\"; "},
      // Escapes for the characters of the syntax, the comment character's
      // following CommentChar; [module] names the tosser.
      {"EchoArea a /a -g A -d C[#]sharp[[]x][`][\"][']\nCommentChar !\n"
       "EchoArea b /b -g A -d [!][#]x\nCommentChar x\n"
       "EchoArea c /c -g A -d [!]\n"
       "if [module]==hpt\nEchoArea d /d -g A\nendif\n",
       "a /a A squish \"C#sharp[x]`\"'\"; b /b A squish \"!x\"; "
       "c /c A squish \"!\"; d /d A squish; "},
      // A quoted tag loses its quotes.
      {"EchoArea \"FIDO.TAG\" /f -g A\nEchoArea \"x /x -g A\n",
       "FIDO.TAG /f A squish; \"x /x A squish; "},
      // A missing path, or an option in its place, before anything but
      // pass-through, which needs none.
      {"EchoArea a\nEchoArea b -g A\nEchoArea c -b jam\nEchoArea d -pass\n"
       "EchoAreaDefaults passthrough\nEchoArea e\n",
       "a nopath; b nopath; c nopath; d pass; e pass; "},
      // Control characters after expansion, tab aside.
      {"EchoArea a /a\x7f -g A\nEchoArea b /b -g A -d \"x\x01y\"\n"
       "EchoArea [NL] /n -g A\nEchoArea c /[NL] -g A -b jam\n"
       "EchoArea d /d -g A -d \"tab\there\"\n",
       "a control; b control; a\nb control; c control; "
       "d /d A squish \"tab here\"; "},
      {"include [configdir]areas\ninclude /abs/file  # comment\n",
       "include /etc/fido/areas; include /abs/file; "},
  };
  // A CommentChar line naming a letter changes nothing: after "CommentChar x" the ';' still starts
  // a comment, and [!] still gives '!'.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadLines(c.text), c.read) << c.text;
  }
}

// A relative include is looked for in the directory of the file naming it, and an absolute one is
// taken as it stands. The directory keeps its last separator, so that "[configdir]areas" joins up
// without another.
TEST(FidoLineTest, Paths) {
  // Built from the platform's first separator, so the same expectations hold wherever the test
  // runs.
  const std::string s(1, kPlatformSeparators[0]);
  EXPECT_EQ(FidoIncludePath("fido" + s + "config", "areas"),
            "fido" + s + "areas");
  EXPECT_EQ(FidoIncludePath("config", "areas"), "areas");
  EXPECT_EQ(FidoIncludePath("config", s + "etc" + s + "areas"),
            s + "etc" + s + "areas");
  EXPECT_EQ(FidoIncludePath(s + "etc" + s + "config  ", "sub" + s + "areas"),
            s + "etc" + s + "sub" + s + "areas");
  EXPECT_EQ(FidoConfigDir(s + "etc" + s + "fido" + s + "config"),
            s + "etc" + s + "fido" + s);
  // Only where drives exist is a colon more than a character of the name. "C:config" has no
  // separator, so its directory is "C:" and the include becomes "C:areas"; adding a backslash
  // would point to the root instead. For the same reason "C:\" must keep its own.
  if (kPlatformHasDrives) {
    EXPECT_EQ(FidoIncludePath("C:\\fido\\config", "D:\\areas"), "D:\\areas");
    EXPECT_EQ(FidoIncludePath("C:config", "areas"), "C:areas");
    EXPECT_EQ(FidoConfigDir("C:\\config"), "C:\\");
  }
}

}  // namespace
