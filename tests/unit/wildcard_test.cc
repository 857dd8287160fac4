// The wildcard matcher: its rules case by case, then checked against a plain
// backtracking matcher over generated patterns and texts.
#include "input/wildcard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "wildcard_reference.h"

namespace {

using wildcard_reference::MatchReference;

TEST(WildcardTest, Rules) {
  const struct {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  } cases[] = {
      // stars and question marks; ASCII letters in either case
      {"", "", true},
      {"", "a", false},
      {"fido.*", "FIDO.GER", true},
      {"fido.*", "fido.", true},
      {"fido.*", "fido", false},
      {"*.ger", "SU.GER", true},
      {"?u.*", "su.x", true},
      {"?u.*", "u.x", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "ab_a", false},
      {"*ab*ab", "abab", true},
      {"*ab*ab", "aba", false},  // the two runs may not overlap
      {"a*b*c", "abc", true},
      {"*", "", true},
      {"**", "", true},
      {"a**b", "ab", true},
      {"abc", "ABC", true},
      {"abc", "abcd", false},
      {"\xe9", "\xc9", false},  // only ASCII letters have a case
      // a star in the text is an ordinary character
      {"*", "*x", true},
      {"a*", "a*b", true},
      {"x*", "*", false},
      {"*x", "*", false},
      // digits
      {"fido.#", "fido.7", true},
      {"fido.#", "fido.x", false},
      {"fido.#", "fido.", false},
      {"##", "1", false},
      {"*#", "abc9", true},
      {"#*#", "1a", false},
      // sets, ranges and their negation; no case ignored inside
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[a-c]", "b", true},
      {"[a-c]", "B", false},
      {"[A-Z]", "a", false},
      {"[!a-c]", "b", false},
      {"[!a-c]", "d", true},
      {"[!a]", "", false},  // takes a character even when negated
      {"x[ab]", "x", false},
      {"[^a]", "^", true},  // only "!" negates
      {"[^a]", "b", false},
      {"[z-a]", "m", false},
      {"[]a]", "]", true},  // "]" first belongs to the set
      {"[!]a]", "]", false},
      {"[!]a]", "b", true},
      {"[a-]", "-", true},  // "-" last stands for itself
      {"[a-]", "b", false},
      {"[a\\]]", "]", true},
      {"[a\\]]", "\\", false},
      {"[\\!a]", "!", true},
      {"[\\--a]", "0", true},  // a range from an escaped "-"
      {"[*]", "*", true},      // no star inside a set
      {"[*]", "ab", false},
      {"[?]", "a", false},
      // ranges compare signed bytes
      {"[\x80-\xff]", "\xe9", true},
      {"[\x80-\xff]", "e", false},
      {"[a-\xe9]", "b", false},
      {"[\xe9-a]", "A", true},
      {"[\xe9-a]", "\xf0", true},
      {"[\xe9-a]", "b", false},
      // a "[" without its "]" is an ordinary character
      {"[ab", "[AB", true},
      {"[", "[", true},
      {"[!]", "[!]", true},
      {"fido[", "FIDO[", true},
      {"[a\\]", "[a]", true},  // the "]" is escaped: nothing closes
      {"[a\\]", "a", false},
      {"[\\", "[", true},  // and a "\" at the end takes nothing
      {"*[*", "x[y", true},
      // escapes: the next character exactly, in its own case
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"\\?", "?", true},
      {"\\?", "a", false},
      {"\\#", "#", true},
      {"\\[a]", "[a]", true},
      {"\\A", "A", true},
      {"\\A", "a", false},
      {"\\\\", "\\", true},
      {"ab\\", "ab", true},
      {"ab\\", "abc", false},
      {"*\\", "xyz", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.matches)
        << c.pattern << " " << c.text;
    EXPECT_EQ(MatchReference(c.pattern, c.text), c.matches)
        << "reference: " << c.pattern << " " << c.text;
  }
}

TEST(WildcardTest, HasWildcard) {
  EXPECT_FALSE(HasWildcard("fido.ger"));
  EXPECT_FALSE(HasWildcard("a]b!-c"));
  for (std::string_view pattern : {"a*", "?", "x#", "[ab]", "[", "\\a"}) {
    EXPECT_TRUE(HasWildcard(pattern)) << pattern;
  }
}

// A piece of a generated pattern and characters it takes (none for a star;
// pieces that combine with their neighbours take what they then take).
struct Piece {
  std::string_view Text;
  std::string_view Takes;
};

constexpr Piece kStar = {"*", ""};
// Every kind of piece.
const std::vector<Piece> kAllPieces = {
    {"a", "aA"},    {"b", "bB"},    {"A", "aA"},    {"1", "1"},
    {"-", "-"},     {"]", "]"},     {"!", "!"},     {"?", "ab1*"},
    {"#", "0179"},  {"[ab]", "ab"}, {"[!a]", "bA"}, {"[a-b]", "ab"},
    {"[]a]", "]a"}, {"[b-]", "b-"}, {"\\a", "a"},   {"\\A", "A"},
    {"\\*", "*"},   {"[", "[ab"},   {"\\", "\\ab"},
};
// Letters only, over two of them, for the search of long plain runs.
const std::vector<Piece> kLetterPieces = {
    {"a", "aA"}, {"b", "bB"}, {"B", "bB"}, {"\\-", "-"}};
// Positions that take more than one character, over the same two.
const std::vector<Piece> kClassPieces = {
    {"a", "aA"},    {"b", "bB"},     {"?", "ab"},  {"[ab]", "ab"},
    {"[!a]", "bA"}, {"[a-b]", "ab"}, {"\\A", "A"}, {"#", "1"}};

// A pattern of |count| pieces of |pieces|, stars among them at about
// |star_share| and, when |stars_around|, at both ends; and a text that it
// matches, of the characters of |alphabet|, before |flips| random
// characters are changed.
void Generate(std::mt19937& random, const std::vector<Piece>& pieces,
              std::string_view alphabet, size_t count, double star_share,
              bool stars_around, int flips, std::string& pattern,
              std::string& text) {
  std::bernoulli_distribution star(star_share);
  pattern.clear();
  text.clear();
  for (size_t i = 0; i < count + (stars_around ? 2 : 0); ++i) {
    bool at_end = stars_around && (i == 0 || i == count + 1);
    const Piece& piece =
        at_end || star(random) ? kStar : pieces[random() % pieces.size()];
    pattern += piece.Text;
    if (piece.Takes.empty()) {
      for (size_t n = random() % 4; n > 0; --n) {
        text += alphabet[random() % alphabet.size()];
      }
    } else {
      text += piece.Takes[random() % piece.Takes.size()];
    }
  }
  for (int i = 0; i < flips && !text.empty(); ++i) {
    text[random() % text.size()] = alphabet[random() % alphabet.size()];
  }
}

TEST(WildcardTest, AgreesWithBacktracking) {
  std::mt19937 random(24);
  std::string pattern;
  std::string text;
  // Short runs between stars of every kind; long plain runs; runs of
  // classes past one 64-bit word.
  const struct {
    const std::vector<Piece>* pieces;
    std::string_view alphabet;
    size_t pieces_most;
    double star_share;
    int rounds;
  } shapes[] = {
      {&kAllPieces, "abAB1*-]![\\\xe9", 12, 0.3, 20000},
      {&kLetterPieces, "abB-", 40, 0.08, 4000},
      {&kClassPieces, "abAB1", 300, 0.01, 600},
  };
  for (const auto& shape : shapes) {
    int matched = 0;
    for (int round = 0; round < shape.rounds; ++round) {
      size_t count = 1 + random() % shape.pieces_most;
      Generate(random, *shape.pieces, shape.alphabet, count, shape.star_share,
               round % 2 == 0, round % 3, pattern, text);
      bool expected = MatchReference(pattern, text);
      matched += expected;
      ASSERT_EQ(MatchWildcard(pattern, text), expected)
          << "pattern \"" << pattern << "\" text \"" << text << "\"";
    }
    // The generated texts must give both outcomes.
    EXPECT_GT(matched, shape.rounds / 10) << shape.alphabet;
    EXPECT_LT(matched, shape.rounds * 9 / 10) << shape.alphabet;
  }
}

}  // namespace
