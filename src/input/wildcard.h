// The wildcard patterns of fidoconfig files (AreaGroup, if =~ and !~),
// matched as the Husky tosser's own matcher takes them.
#ifndef VELKORN_INPUT_WILDCARD_H_
#define VELKORN_INPUT_WILDCARD_H_

#include <string_view>

// Whether all of |text| matches |pattern|. "*" takes any run of characters,
// "?" any one character, "#" one digit 0-9, "\c" the character c exactly;
// "[set]" takes one character of the set, "[!set]" one not in it, where the
// set lists characters and ranges "a-z" (bytes compared as signed chars),
// "\c" in it stands for c, a "]" right after "[" or "[!" belongs to the set
// and a "-" before the "]" stands for itself. A "[" that no "]" closes is an
// ordinary character; a "\" at the end of |pattern| takes nothing. Ordinary
// characters ignore the case of ASCII letters; sets and
// "\c" do not. Costs at most about |text| times the length of the longest
// run of the pattern between stars divided by 64 (runs without "?", "#",
// "[...]" and "\letter": linear), and memory linear in |pattern|.
bool MatchWildcard(std::string_view pattern, std::string_view text);

// Whether |pattern| has a character with a meaning of its own (* ? # [ \),
// that is, whether it may match a text other than itself in another case.
bool HasWildcard(std::string_view pattern);

#endif  // VELKORN_INPUT_WILDCARD_H_
